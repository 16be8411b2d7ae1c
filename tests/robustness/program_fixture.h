#pragma once

// The program's window on the virtual timers, offscreen, with its real
// message boxes: every box it shows is noted, with how the window looked
// while it was up, and dismissed as a user would. Settings live in a folder
// of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "event_grid.h"
#include "events_page.h"
#include "loads_page.h"
#include "main_window.h"
#include "message_boxes.h"
#include "options_page.h"
#include "timer_model.h"
#include "virtualtimer/harness.h"

inline const QString kExchangeErrorText =
    QStringLiteral("Устройство не подключено или не выбран COM порт");
inline const QString kExchangeErrorCaption = QStringLiteral("Ошибка обмена");

struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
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
    if (form_) {
      seen.buttonsLocked = !form_->Button1->isEnabled() && !form_->Button7->isEnabled() &&
                           !form_->Button8->isEnabled();
    }
    if (const QCursor* cursor = QApplication::overrideCursor()) {
      seen.cursor = cursor->shape();
    }
    shown.push_back(seen);
    // Pressed once the box waits for the user.
    QMetaObject::invokeMethod(
        box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  const std::optional<TForm1>& form_;
};

// Everything the window shows of the timer, and the event model behind it.
struct WindowContents {
  QString clock;
  std::array<bool, timer::kLoads> loads{};
  std::array<std::array<QString, EventGrid::kColumns>, timer::kEventRows + 1>
      cells;                                                // row 0: headers
  std::array<std::uint8_t, 3 * timer::kEventRows> model{};  // chan, state, day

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
          << int{contents.model[timer::kEventRows + i]} << ' '
          << int{contents.model[2 * timer::kEventRows + i]};
    }
  }
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    virtualtimer::reset();
    ASSERT_TRUE(settingsFolder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
  }

  void TearDown() override {
    form_.reset();
    virtualtimer::reset();
  }

  // The remembered port, as the item index of the port list.
  void RememberPort(int index) { ASSERT_FALSE(timer::SaveSettings({index, false})); }

  // Creates the window, as the program does at start-up, and shows it.
  TForm1& Open() {
    form_.emplace(messages_, [this] { return now_; });
    form_->show();
    return *form_;
  }

  TForm1& Form() { return *form_; }
  EventGrid& Grid() { return *form_->TabSheet2->sg; }

  // Chooses item `index` of the port list as the user would.
  void ChoosePort(int index) {
    QComboBox* cbcom = form_->TabSheet3->cbcom;
    cbcom->setCurrentIndex(index);
    emit cbcom->activated(index);
  }

  // Presses "Прочитать" or "Записать" and lets the exchange run to its end.
  void Exchange(QPushButton* button) {
    QSignalSpy ended(&*form_, &TForm1::exchangeFinished);
    button->click();
    ASSERT_TRUE(ended.wait(10000)) << "the exchange did not end";
  }
  void Read() { Exchange(form_->Button7); }
  void Write() { Exchange(form_->Button8); }

  WindowContents Contents() {
    WindowContents contents;
    contents.clock = form_->TabSheet1->e_time->text();
    for (std::size_t k = 0; k < contents.loads.size(); ++k) {
      contents.loads[k] = form_->TabSheet1->Loads()[k]->isChecked();
    }
    for (int row = 0; row <= timer::kEventRows; ++row) {
      for (int col = 0; col < EventGrid::kColumns; ++col) {
        contents.cells[row][col] = Grid().Cell(col, row);
      }
    }
    std::memcpy(contents.model.data(), &form_->EventModel, contents.model.size());
    return contents;
  }

  bool ButtonsEnabled() {
    return form_->Button1->isEnabled() && form_->Button7->isEnabled() &&
           form_->Button8->isEnabled();
  }

  QtMessageBoxes messages_;
  std::optional<TForm1> form_;
  BoxDismisser boxes_{form_};
  QDateTime now_{QDate(2024, 3, 10), QTime(21, 8, 9)};  // a Sunday
  QTemporaryDir settingsFolder_;
};

inline virtualtimer::Image ToHarnessImage(const TDeviceImage& image) {
  virtualtimer::Image result;
  std::memcpy(result.data(), &image, result.size());
  return result;
}
