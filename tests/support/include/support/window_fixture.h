#pragma once

// The program's window on the virtual timers, offscreen, created as the
// program creates it at start-up, with the settings in a folder of the
// test's own and ways to drive the window as a user would. Two kinds:
// WindowTest records the boxes the window asks for instead of showing them;
// ProgramTest shows the real message boxes, notes each with how the window
// looked while it was up and dismisses it as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "error_box_text.h"
#include "event_grid.h"
#include "events_page.h"
#include "loads_page.h"
#include "main_window.h"
#include "message_boxes.h"
#include "model/event_table.h"
#include "model/settings_store.h"
#include "options_page.h"
#include "support/device_clock.h"
#include "support/device_image.h"
#include "support/settings_folder.h"
#include "virtualtimer/harness.h"

using support::ToDeviceImage;
using support::ToHarnessImage;

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

inline const QString kExchangeErrorBox = QStringLiteral("<exchange error>");
inline const QString kWriteErrorBox = QStringLiteral("<write error>");
inline QString PortInUseBox(int port) {
  return QStringLiteral("<COM%1 in use>").arg(port);
}
inline const QString kWriteUnreadQuestion = QStringLiteral("<write unread?>");
inline const QString kCloseUnwrittenQuestion = QStringLiteral("<close unwritten?>");
inline const QString kReadUnwrittenQuestion = QStringLiteral("<read over unwritten?>");

class RecordingMessageBoxes final : public MessageBoxes {
 public:
  // The program's own message, for nothing attached or no port, shows as
  // kExchangeErrorBox; every other text as it is.
  void ShowExchangeError(QWidget*, const QString& text) override {
    Show(text == timer::ExchangeErrorText(0, 1) ? kExchangeErrorBox : text);
  }
  void ShowWriteError(QWidget*) override { Show(kWriteErrorBox); }
  void ShowPortInUse(QWidget*, int port) override { Show(PortInUseBox(port)); }
  void ShowPlatformError(QWidget*, const QString& message) override { Show(message); }
  bool AskWriteUnread(QWidget*) override { return Ask(kWriteUnreadQuestion, writeUnread); }
  bool AskCloseUnwritten(QWidget*) override { return Ask(kCloseUnwrittenQuestion, closeUnwritten); }
  bool AskReadUnwritten(QWidget*) override { return Ask(kReadUnwrittenQuestion, readUnwritten); }

  std::vector<QString> shown;
  // The questions asked, apart from the boxes shown, and the user's answers.
  std::vector<QString> asked;
  bool writeUnread = true;
  bool closeUnwritten = true;
  bool readUnwritten = true;
  // Runs while a box is up, as a user would look at the window then.
  std::function<void()> whileShown;
  // Runs while a question is up, before it is answered.
  std::function<void()> whileAsked;

 private:
  void Show(const QString& what) {
    shown.push_back(what);
    if (whileShown) {
      whileShown();
    }
  }
  bool Ask(const QString& what, bool answer) {
    asked.push_back(what);
    if (whileAsked) {
      whileAsked();
    }
    return answer;
  }
};

// 10 March 2024, a Sunday.
inline QDateTime SundayEvening() {
  return QDateTime(QDate(2024, 3, 10), QTime(21, 8, 9));
}

inline void SetEvent(TDeviceImage& image, int row, std::uint8_t control, int h, int m, int s) {
  std::uint8_t* event = image.events[row - 1];
  event[LANVIK_EV_CONTROL] = control;
  event[LANVIK_EV_HOURS] = static_cast<std::uint8_t>(h);
  event[LANVIK_EV_MINUTES] = static_cast<std::uint8_t>(m);
  event[LANVIK_EV_SECONDS] = static_cast<std::uint8_t>(s);
}

constexpr std::uint8_t Control(int chan, int state, int day) {
  return static_cast<std::uint8_t>(chan << 6 | state << 5 | day);
}

inline const QString kExchangeErrorText =
    QStringLiteral("Устройство не подключено или не выбран COM порт");
inline const QString kExchangeErrorCaption = QStringLiteral("Ошибка обмена");

struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QString> buttons;  // the texts of a question's buttons, in order
  QString defaultButton;
  QString escapeButton;
  bool buttonsLocked = false;             // Button1, Button7 and Button8 disabled meanwhile
  std::optional<Qt::CursorShape> cursor;  // the application's override cursor meanwhile
};

// Watches the whole application for message boxes.
class BoxDismisser final : public QObject {
 public:
  explicit BoxDismisser(const std::optional<TForm1>& form) : form_(form) {
    qApp->installEventFilter(this);
  }
  ~BoxDismisser() override { qApp->removeEventFilter(this); }

  std::vector<ShownBox> shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box == nullptr || event->type() != QEvent::Show) {
      return false;
    }
    ShownBox seen;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    const auto text = [](QAbstractButton* button) { return button ? button->text() : QString(); };
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons.push_back(text(button));
    }
    seen.defaultButton = text(box->defaultButton());
    seen.escapeButton = text(box->escapeButton());
    if (form_) {
      seen.buttonsLocked = !form_->Button1->isEnabled() && !form_->Button7->isEnabled() &&
                           !form_->Button8->isEnabled();
    }
    if (const QCursor* cursor = QApplication::overrideCursor()) {
      seen.cursor = cursor->shape();
    }
    shown.push_back(seen);
    // Pressed once the box waits for the user: OK, or a question's answer,
    // Да or Esc.
    QMetaObject::invokeMethod(
        box,
        [this, box] {
          if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
          } else if (answerYes) {
            for (QAbstractButton* button : box->buttons()) {
              if (box->buttonRole(button) == QMessageBox::YesRole) {
                button->click();
              }
            }
          } else {
            QTest::keyClick(box, Qt::Key_Escape);
          }
        },
        Qt::QueuedConnection);
    return false;
  }

 public:
  bool answerYes = true;

 private:
  const std::optional<TForm1>& form_;
};

// Everything the window shows of the timer, and the event model behind it.
struct WindowContents {
  QString clock;
  std::array<bool, model::kLoads> loads{};
  std::array<std::array<QString, EventGrid::kColumns>, model::kEventRows + 1>
      cells;                                                // row 0: headers
  std::array<std::uint8_t, 3 * model::kEventRows> model{};  // chan, state, day

  bool operator==(const WindowContents&) const = default;
};

inline void PrintTo(const WindowContents& contents, std::ostream* os) {
  *os << "clock \"" << contents.clock.toStdString() << "\", loads";
  for (bool on : contents.loads) {
    *os << ' ' << on;
  }
  for (std::size_t row = 0; row < contents.cells.size(); ++row) {
    *os << "\n  row " << row << ':';
    for (const QString& cell : contents.cells[row]) {
      *os << " \"" << cell.toStdString() << '"';
    }
    if (row > 0) {
      const std::size_t i = row - 1;
      *os << "  model " << int{contents.model[i]} << ' '
          << int{contents.model[model::kEventRows + i]} << ' '
          << int{contents.model[2 * model::kEventRows + i]};
    }
  }
}

// What both kinds share; `messages` is what the window shows its boxes with.
class WindowFixture : public SettingsFolder {
 protected:
  explicit WindowFixture(MessageBoxes& messages) : messages_(messages) {}

  void SetUp() override {
    virtualtimer::reset();
    SettingsFolder::SetUp();
  }

  void TearDown() override {
    // A test that stopped half-way may have left an exchange held.
    virtualtimer::release_exchanges();
    form_.reset();
    virtualtimer::reset();
  }

  // The remembered port, as the item index of the port list.
  void RememberPort(int index) { ASSERT_FALSE(model::SaveSettings({index, false})); }

  // The computer's clock as the window sees it: `now_` when the test began,
  // running on with virtual time as the devices' clocks do.
  QDateTime Now() const { return support::VirtualNow(now_); }

  // Creates the window, as the program does at start-up, and shows it.
  TForm1& Open() {
    form_.emplace(messages_, [this] { return Now(); });
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&*form_));
    return *form_;
  }

  TForm1& Form() { return *form_; }

  // Lets the running exchange, if any, run to its end.
  void FinishExchange() {
    if (!form_->ExchangeRunning()) {
      return;
    }
    QSignalSpy ended(&*form_, &TForm1::exchangeFinished);
    ASSERT_TRUE(ended.wait(10000)) << "the exchange did not end";
  }

  // Opens COM `port` as the user would, in the port list.
  void ChoosePort(int port) {
    QComboBox* cbcom = form_->TabSheet3->cbcom;
    cbcom->setCurrentIndex(port - 1);
    emit cbcom->activated(port - 1);
  }

  // Presses "Прочитать" or "Записать" and lets the exchange run to its end.
  void Read() {
    form_->Button7->click();
    FinishExchange();
  }

  void Write() {
    form_->Button8->click();
    FinishExchange();
  }

  bool ButtonsEnabled() {
    return form_->Button1->isEnabled() && form_->Button7->isEnabled() &&
           form_->Button8->isEnabled();
  }

  EventGrid& Grid() { return *form_->TabSheet2->sg; }

  void ShowEventsPage() {
    form_->PageControl1->setCurrentWidget(form_->TabSheet2);
    QCoreApplication::processEvents();
  }

  // A press and release at `pos` of `widget`, delivered through the window
  // as the platform delivers the user's clicks.
  void ClickAt(QWidget* widget, QPoint pos) {
    QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(&*form_, pos));
  }

  void ClickCell(int col, int row) {
    const QRect rect = Grid().CellRect(col, row, Grid().viewport());
    ClickAt(Grid().viewport(), rect.center());
  }

  void ClickHeader(int col) {
    QHeaderView* header = Grid().horizontalHeader();
    ClickAt(header, QPoint(header->sectionViewportPosition(col) + 10, header->height() / 2));
  }

  WindowContents Contents() {
    WindowContents contents;
    contents.clock = form_->TabSheet1->e_time->text();
    for (std::size_t k = 0; k < contents.loads.size(); ++k) {
      contents.loads[k] = form_->TabSheet1->Loads()[k]->isChecked();
    }
    for (int row = 0; row <= model::kEventRows; ++row) {
      for (int col = 0; col < EventGrid::kColumns; ++col) {
        contents.cells[row][col] = Grid().Cell(col, row);
      }
    }
    std::memcpy(contents.model.data(), &form_->EventModel, contents.model.size());
    return contents;
  }

  // Set before Open().
  QDateTime now_ = SundayEvening();
  std::optional<TForm1> form_;

 private:
  MessageBoxes& messages_;
};

class WindowTest : public WindowFixture {
 protected:
  WindowTest() : WindowFixture(boxes_) {}

  RecordingMessageBoxes boxes_;
};

class ProgramTest : public WindowFixture {
 protected:
  ProgramTest() : WindowFixture(messages_) {}

  QtMessageBoxes messages_;
  BoxDismisser boxes_{form_};
};
