#pragma once

// `TForm1`: the program's one working window. Its first page shows the
// timer's clock and load states, the second the event grid, the third the
// port and the start-up choice; its buttons read and write the timer. It
// owns the program's plain data: an exchange is prepared here, runs on a
// worker with a copy of the image, and its outcome is shown here.

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

#include "event_table_model.h"
#include "exchange/port.h"
#include "exchange_worker.h"
#include "model/settings_store.h"
#include "override_cursor.h"
#include "window_image.h"

class EventsPage;
class LoadsPage;
class MessageBoxes;
class OptionsPage;
class QPushButton;
class QTabWidget;
class QWindow;
class TAboutBox;

class TForm1 final : public QDialog {
  Q_OBJECT

 public:
  // The computer's local time, taken once per write.
  using LocalClock = std::function<QDateTime()>;

  // Builds the window and runs FormCreate: headers, settings, port, and the
  // read at start-up when chosen.
  explicit TForm1(MessageBoxes& messages, LocalClock now = &QDateTime::currentDateTime,
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // The dialog "О программе" opens; it is created after the window.
  void SetAboutBox(TAboutBox* AboutBox);

  bool ExchangeRunning() const { return exchangeRunning_; }

  // Closes as the close box does, without asking about unwritten changes:
  // for a close nobody is there to answer.
  void CloseWithoutAsking();

  // The program's plain data, zero at start-up.
  TDeviceImage DevImage{};
  timer::EventStage AlarmStage{};
  timer::EventTableModel EventModel{};

  QTabWidget* PageControl1;
  LoadsPage* TabSheet1;
  EventsPage* TabSheet2;
  OptionsPage* TabSheet3;
  QPushButton* Button7;  // "Прочитать"
  QPushButton* Button8;  // "Записать", Enter
  QPushButton* Button1;  // "Закрыть", Esc

 signals:
  // An exchange has ended, and whatever waited for its end has run.
  void exchangeFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  // False when the window stays open.
  bool FormClose();
  void cbcomChange();
  // The port the list shows, or none.
  void OpenChosenPort();
  void Button7Click();
  void Button8Click();
  void Button1Click();
  void Button9Click();
  void StartExchange(ExchangeMode mode);
  // The worker's outcome, on this thread.
  void ExchangeDone(const ExchangeOutcome& outcome);

  // One of the window's questions, counted while it is up.
  bool Ask(bool (MessageBoxes::*question)(QWidget*));

  std::optional<model::SettingsError> LoadSettings();
  std::optional<model::SettingsError> SaveSettings();
  void ShowDeviceClock();

  // The exchange's steps, in the order they run.
  // Button1, Button7, Button8, and everything an exchange reads or fills;
  // locked at the start, unlocked at the end.
  void SetExchangeLock(bool locked);
  void SetBusyCursor();
  // Builds the image to write; the write stamps it with the clock.
  TDeviceImage PrepareWrite();
  void ShowReceived();  // shows the image just read
  void ShowExchangeError(int error, int tries);
  void SetIdleCursor();
  void ExchangeEnded();  // a port change or a close that waited for the end

  // What the timer holds is what the window shows: after a read has been
  // shown, and after a write the timer, read back, holds whole.
  void RememberDeviceHolds();
  std::array<bool, model::kLoads> CheckedLoads() const;
  timer::EventEntries Entries() const;
  // The check boxes or the grid differ from what the timer was last known
  // to hold (or, before anything was read or written, from the window's
  // first state).
  bool Unwritten() const;

  MessageBoxes& messages_;
  LocalClock now_;
  QPointer<TAboutBox> AboutBox_;
  std::optional<OverrideCursor> busyCursor_;
  bool exchangeRunning_ = false;
  // The port chosen; a worker talks to it, so it changes only between
  // exchanges.
  std::optional<exchange::Port> port_;
  // A port chosen during an exchange is opened when it ends.
  bool portChangePending_ = false;
  // Something was read from, or written whole to, the open port: a write
  // replaces a table the user has seen.
  bool openPortTableKnown_ = false;
  struct DeviceHolds {
    std::array<bool, model::kLoads> loads{};
    timer::EventEntries events;
  };
  DeviceHolds deviceHolds_;
  // Set for a close nobody is there to answer.
  bool closeWithoutAsking_ = false;
  // The window's own close is under way, or one of its questions is up;
  // a close from the window manager meanwhile does nothing.
  bool closing_ = false;
  int asking_ = 0;
  QPointer<QWindow> watchedWindow_;
  // Where the focus was before an exchange locked the controls, and where
  // the lock put it.
  QPointer<QWidget> focusBeforeLock_;
  QPointer<QWidget> focusAfterLock_;
  // A close during an exchange waits for its end, and saves then.
  bool closeWhenExchangeEnds_ = false;
  // The close after a failed save goes without saving, so that a settings
  // file that cannot be written never keeps the window open.
  bool saveFailed_ = false;
};
