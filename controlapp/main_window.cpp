#include "main_window.h"

#include <cerrno>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "about_box.h"
#include "error_box_text.h"
#include "events_page.h"
#include "loads_page.h"
#include "message_boxes.h"
#include "options_page.h"
#include "program_font.h"
#include "window_image.h"

namespace {

QString Title() {
  return QStringLiteral("Таймер");
}

QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent, int left) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(left, 208, 75, 25);
  return button;
}

bool IsEnter(const QKeyEvent& event) {
  const bool key = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  const bool plain = event.modifiers() == Qt::NoModifier ||
                     (event.modifiers() == Qt::KeypadModifier && event.key() == Qt::Key_Enter);
  return key && plain;
}

}  // namespace

TForm1::TForm1(MessageBoxes& messages, LocalClock now, QWidget* parent)
    : QDialog(parent),
      PageControl1(new QTabWidget(this)),
      TabSheet1(new LoadsPage(PageControl1)),
      TabSheet2(new EventsPage(EventModel, messages, PageControl1)),
      TabSheet3(new OptionsPage(PageControl1)),
      Button7(MakeButton(QStringLiteral("Button7"), QStringLiteral("Прочитать"), this, 8)),
      Button8(MakeButton(QStringLiteral("Button8"), QStringLiteral("Записать"), this, 96)),
      Button1(MakeButton(QStringLiteral("Button1"), QStringLiteral("Закрыть"), this, 208)),
      messages_(messages),
      now_(std::move(now)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Title());
  setFixedSize(290, 240);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  setFont(ProgramFont());

  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(0, 0, 290, 201);
  PageControl1->addTab(TabSheet1, QStringLiteral("Нагрузки"));
  PageControl1->addTab(TabSheet2, QStringLiteral("События"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Параметры"));
  PageControl1->setCurrentWidget(TabSheet1);

  Button8->setDefault(true);
  connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(TabSheet3->Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
  // The user's choices only; a choice made by code opens nothing.
  connect(TabSheet3->cbcom, &QComboBox::activated, this, &TForm1::cbcomChange);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  FormCreate();
}

// A close waits for the exchange; a window destroyed otherwise takes its
// worker with it, which waits for the library call to return, before the
// port the worker talks to goes.
TForm1::~TForm1() {
  qDeleteAll(findChildren<tcomthread*>(Qt::FindDirectChildrenOnly));
}

void TForm1::SetAboutBox(TAboutBox* AboutBox) {
  AboutBox_ = AboutBox;
}

void TForm1::FormCreate() {
  TabSheet2->WriteHeaders();
  if (const std::optional<model::SettingsError> error = LoadSettings()) {
    messages_.ShowPlatformError(this, error->message);
    return;
  }
  if (TabSheet3->cbcom->currentIndex() >= 0) {
    OpenChosenPort();
  }
  if (TabSheet3->cbonload->isChecked()) {
    Button7Click();
  }
}

bool TForm1::FormClose() {
  if (exchangeRunning_) {
    // Going now would cut a write short; the end of the exchange closes the
    // window, and the settings are saved then, as they are at that moment.
    closeWhenExchangeEnds_ = true;
    return false;
  }
  closeWhenExchangeEnds_ = false;
  // A signal that came while the question was up dismissed it: the close
  // goes on as one nobody is there to answer.
  if (!closeWithoutAsking_ && Unwritten() && !Ask(&MessageBoxes::AskCloseUnwritten) &&
      !closeWithoutAsking_) {
    return false;
  }
  if (!std::exchange(saveFailed_, false)) {
    // A close on a signal shows no box: nobody would dismiss it, and the
    // program would not end. A signal that dismissed the box goes on with
    // the close.
    if (const std::optional<model::SettingsError> error = SaveSettings();
        error && !closeWithoutAsking_) {
      messages_.ShowPlatformError(this, error->message);
      if (!closeWithoutAsking_) {
        saveFailed_ = true;
        return false;
      }
    }
  }
  port_.reset();
  return true;
}

void TForm1::CloseWithoutAsking() {
  closeWithoutAsking_ = true;
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  closing_ = true;
  const bool closes = FormClose();
  closing_ = false;
  event->setAccepted(closes);
}

void TForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWindow* handle = windowHandle();
  if (handle && handle != watchedWindow_) {
    if (watchedWindow_) {
      watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = handle;
    watchedWindow_->installEventFilter(this);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A close that comes from the window manager (the close box, Alt+F4)
  // while the window's own close is under way, or while it asks, would be
  // taken as done at once: the window would go without its settings saved
  // and with the question unanswered. It does nothing then. A close on a
  // signal goes on over a question of a read or a write.
  const bool refused = closing_ || (asking_ > 0 && !closeWithoutAsking_);
  if (watched == watchedWindow_ && event->type() == QEvent::Close && refused) {
    event->ignore();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TForm1::Ask(bool (MessageBoxes::*question)(QWidget*)) {
  ++asking_;
  const bool yes = (messages_.*question)(this);
  --asking_;
  return yes;
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Reaches here only when the focused control did not use the key itself.
  if (event->matches(QKeySequence::Cancel)) {
    if (Button1->isEnabled()) {
      Button1->click();
    }
    return;
  }
  if (IsEnter(*event)) {
    // What the user sees in an open editor is what the write sends.
    if (Button8->isEnabled() && TabSheet2->CommitOpenEditor()) {
      Button8->click();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm1::cbcomChange() {
  if (exchangeRunning_) {
    portChangePending_ = true;
    return;
  }
  const int number = TabSheet3->cbcom->currentIndex() + 1;
  if (!port_ || port_->number() != number) {
    openPortTableKnown_ = false;
  }
  // The old port closes before the new one opens.
  port_.emplace(number);
}

void TForm1::OpenChosenPort() {
  const int index = TabSheet3->cbcom->currentIndex();
  // The old port closes before the new one opens.
  if (index >= 0 && index < TabSheet3->cbcom->count()) {
    port_.emplace(index + 1);
  } else {
    // Nothing chosen: an exchange finds nothing on the line.
    port_.emplace();
  }
}

void TForm1::Button7Click() {
  // The read replaces what the window shows, changes not written included.
  if (!exchangeRunning_ && Unwritten() && !Ask(&MessageBoxes::AskReadUnwritten)) {
    return;
  }
  StartExchange(ExchangeMode::read);
}

void TForm1::Button8Click() {
  // The write replaces the timer's whole table; the user has not seen the
  // one it holds.
  if (!exchangeRunning_ && !openPortTableKnown_ && !Ask(&MessageBoxes::AskWriteUnread)) {
    return;
  }
  StartExchange(ExchangeMode::write);
}

void TForm1::Button1Click() {
  close();
}

void TForm1::Button9Click() {
  if (AboutBox_) {
    AboutBox_->exec();
  }
}

void TForm1::StartExchange(ExchangeMode mode) {
  if (exchangeRunning_) {
    return;
  }
  // What an open editor shows is in its cell before the exchange takes its
  // copy or a read fills the cells.
  if (!TabSheet2->CommitOpenEditor()) {
    return;
  }
  if (!port_ || !port_->is_open()) {
    // The port shown may have been busy, or not opened at start-up: it is
    // tried again, so that it works as soon as it is free.
    OpenChosenPort();
    if (port_->failure() == exchange::OpenFailure::in_use) {
      messages_.ShowPortInUse(this, port_->number());
      return;
    }
  }
  SetExchangeLock(true);
  SetBusyCursor();
  exchangeRunning_ = true;
  // Owned by the window until its outcome is shown; nothing else refers to
  // it.
  auto* worker = mode == ExchangeMode::write ? new tcomthread(*port_, PrepareWrite(), now_, this)
                                             : new tcomthread(*port_, now_, this);
  connect(worker, &tcomthread::tryStarted, this, &TForm1::ShowTry);
  connect(worker, &tcomthread::exchangeDone, this, [this, worker] {
    setWindowTitle(Title());
    ExchangeDone(worker->Outcome());
    worker->deleteLater();
  });
  worker->Start();
}

void TForm1::ShowTry(int attempt) {
  // In the title, where it moves nothing in the window.
  setWindowTitle(
      QStringLiteral("%1 — попытка %2 из %3").arg(Title()).arg(attempt).arg(exchange::kTries));
}

void TForm1::ExchangeDone(const ExchangeOutcome& outcome) {
  DevImage = outcome.image;
  if (outcome.mode == ExchangeMode::read) {
    if (outcome.ok) {
      ShowReceived();
    } else {
      // The window keeps what it showed; only the image holds what came in.
      ShowExchangeError(outcome.error, outcome.tries);
    }
  } else if (outcome.verdict.outcome == exchange::Verdict::Outcome::no_answer ||
             outcome.verdict.error == ETIMEDOUT) {
    ShowExchangeError(outcome.verdict.error, outcome.verdict.tries);
  } else if (!outcome.ok) {
    // The grid and the model keep what the user wrote, for another try.
    messages_.ShowWriteError(this);
  } else {
    // The clock the timer took; until then the one it was last known to
    // hold stays.
    ShowDeviceClock();
    RememberDeviceHolds();
  }
  SetExchangeLock(false);
  SetIdleCursor();
  ExchangeEnded();
}

std::optional<model::SettingsError> TForm1::LoadSettings() {
  model::TimerSettings settings{TabSheet3->cbcom->currentIndex(), TabSheet3->cbonload->isChecked()};
  std::optional<model::SettingsError> error = model::LoadSettings(settings);
  // What was read before a failing value shows all the same.
  const bool names_port = settings.com >= 0 && settings.com < TabSheet3->cbcom->count();
  TabSheet3->cbcom->setCurrentIndex(names_port ? settings.com : -1);
  TabSheet3->cbonload->setChecked(settings.autoread);
  return error;
}

std::optional<model::SettingsError> TForm1::SaveSettings() {
  return model::SaveSettings({TabSheet3->cbcom->currentIndex(), TabSheet3->cbonload->isChecked()});
}

void TForm1::ShowDeviceClock() {
  TabSheet1->e_time->setText(timer::DeviceClockText(DevImage));
}

void TForm1::SetExchangeLock(bool locked) {
  if (locked) {
    focusBeforeLock_ = focusWidget();
  }
  Button1->setEnabled(!locked);
  Button7->setEnabled(!locked);
  Button8->setEnabled(!locked);
  // A write sends what these held when it began and a read fills them:
  // an edit in between would be lost or would overwrite what was read.
  for (QCheckBox* load : TabSheet1->Loads()) {
    load->setEnabled(!locked);
  }
  TabSheet2->SetLocked(locked);
  // A disabled control hands the focus on, to the tab bar as often as not;
  // unless the user has put it somewhere since, it goes back at the end.
  if (locked) {
    focusAfterLock_ = focusWidget();
  } else if (focusBeforeLock_ && focusWidget() == focusAfterLock_ &&
             focusBeforeLock_->isEnabled() && focusBeforeLock_->isVisible()) {
    focusBeforeLock_->setFocus();
  }
}

void TForm1::SetBusyCursor() {
  busyCursor_.emplace(Qt::WaitCursor);
}

TDeviceImage TForm1::PrepareWrite() {
  // Rows the user left alone go back as the timer gave them.
  const timer::EventEntries entries = Entries();
  timer::BuildImage(DevImage, AlarmStage, entries, timer::ChangedRows(entries, deviceHolds_.events),
                    CheckedLoads());
  return DevImage;
}

void TForm1::ShowReceived() {
  ShowDeviceClock();
  const timer::ReceivedView view = timer::ApplyImage(DevImage);
  DevImage = view.image;
  AlarmStage = view.stage;
  EventModel = view.model;
  const std::array<QCheckBox*, model::kLoads> loads = TabSheet1->Loads();
  for (std::size_t k = 0; k < loads.size(); ++k) {
    loads[k]->setChecked(view.loads[k]);
  }
  TabSheet2->ShowRows(view.rows);
  RememberDeviceHolds();
}

void TForm1::RememberDeviceHolds() {
  deviceHolds_ = {CheckedLoads(), Entries()};
  openPortTableKnown_ = true;
}

std::array<bool, model::kLoads> TForm1::CheckedLoads() const {
  std::array<bool, model::kLoads> checked{};
  const std::array<QCheckBox*, model::kLoads> loads = TabSheet1->Loads();
  for (std::size_t k = 0; k < loads.size(); ++k) {
    checked[k] = loads[k]->isChecked();
  }
  return checked;
}

timer::EventEntries TForm1::Entries() const {
  return {EventModel, TabSheet2->TimeCells()};
}

bool TForm1::Unwritten() const {
  if (CheckedLoads() != deviceHolds_.loads || TabSheet2->EditorChanged()) {
    return true;
  }
  const timer::RowFlags changed = timer::ChangedRows(Entries(), deviceHolds_.events);
  return std::find(changed.begin(), changed.end(), true) != changed.end();
}

void TForm1::ShowExchangeError(int error, int tries) {
  messages_.ShowExchangeError(this, timer::ExchangeErrorText(error, tries));
}

void TForm1::SetIdleCursor() {
  busyCursor_.reset();
}

void TForm1::ExchangeEnded() {
  exchangeRunning_ = false;
  if (std::exchange(portChangePending_, false)) {
    cbcomChange();
  }
  if (closeWhenExchangeEnds_) {
    close();
  }
  emit exchangeFinished();
}
