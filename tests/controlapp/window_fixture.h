#pragma once

// What the window tests share: message boxes that record instead of waiting
// for a user, per-test settings, the virtual timers reset, and ways to drive
// the window as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "event_grid.h"
#include "events_page.h"
#include "main_window.h"
#include "message_boxes.h"
#include "options_page.h"
#include "virtualtimer/harness.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

inline const QString kExchangeErrorBox = QStringLiteral("<exchange error>");

class RecordingMessageBoxes final : public MessageBoxes {
 public:
  void ShowExchangeError(QWidget*) override { Show(kExchangeErrorBox); }
  void ShowPlatformError(QWidget*, const QString& message) override { Show(message); }

  std::vector<QString> shown;
  // Runs while a box is up, as a user would look at the window then.
  std::function<void()> whileShown;

 private:
  void Show(const QString& what) {
    shown.push_back(what);
    if (whileShown) {
      whileShown();
    }
  }
};

// 10 March 2024, a Sunday.
inline QDateTime SundayEvening() {
  return QDateTime(QDate(2024, 3, 10), QTime(21, 8, 9));
}

inline TDeviceImage ToDeviceImage(const virtualtimer::Image& image) {
  TDeviceImage result;
  std::memcpy(&result, image.data(), sizeof result);
  return result;
}

inline virtualtimer::Image ToHarnessImage(const TDeviceImage& image) {
  virtualtimer::Image result;
  std::memcpy(result.data(), &image, result.size());
  return result;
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

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    virtualtimer::reset();
    ASSERT_TRUE(settingsFolder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
  }

  void TearDown() override {
    // A test that stopped half-way may have left an exchange held.
    virtualtimer::release_exchanges();
    form_.reset();
    virtualtimer::reset();
  }

  void StoreSettings(int com, int autoread) {
    QSettings store(QStringLiteral("Marven"), QStringLiteral("Vestrel"));
    store.setValue(QStringLiteral("com"), com);
    store.setValue(QStringLiteral("auto"), autoread);
  }

  void WriteSettingsFile(const QByteArray& contents) {
    ASSERT_TRUE(QDir(settingsFolder_.path()).mkpath(QStringLiteral("Marven")));
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
  }

  QString SettingsFilePath() const {
    return settingsFolder_.filePath(QStringLiteral("Marven/Vestrel.conf"));
  }

  std::optional<int> StoredValue(const char* name) const {
    QSettings store(SettingsFilePath(), QSettings::IniFormat);
    bool ok = false;
    const int value = store.value(QString::fromLatin1(name)).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
  }

  // Creates the window, as the program does at start-up, and shows it.
  TForm1& Open() {
    form_.emplace(boxes_, [this] { return now_; });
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
    ASSERT_TRUE(ended.wait(10000));
  }

  // Opens COM `port` as the user would, in the port list.
  void ChoosePort(int port) {
    QComboBox* cbcom = form_->TabSheet3->cbcom;
    cbcom->setCurrentIndex(port - 1);
    emit cbcom->activated(port - 1);
  }

  void Read() {
    form_->Button7->click();
    FinishExchange();
  }

  void Write() {
    form_->Button8->click();
    FinishExchange();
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

  RecordingMessageBoxes boxes_;
  QDateTime now_ = SundayEvening();
  QTemporaryDir settingsFolder_;
  std::optional<TForm1> form_;
};
