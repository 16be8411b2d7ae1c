// The boxes as the user sees them, dismissed or answered from a timer.

#include <gtest/gtest.h>

#include <cerrno>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "error_box_text.h"
#include "message_boxes.h"

namespace {

// What a box showed, copied out while it was open, since the box may be gone by the time the test
// compares.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Shows a box through `show` and reads it as it stands, then presses OK.
template <typename Show>
SeenBox Look(Show show) {
  SeenBox seen;
  // Has to be queued before show(), which blocks until the box is answered. The timer runs in the
  // box's event loop, fills `seen` and clicks OK, so `seen` is complete when show() returns.
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    box->button(QMessageBox::Ok)->click();
  });
  show();
  return seen;
}

TEST(MessageBoxes, ExchangeErrorHasItsOwnCaption) {
  QtMessageBoxes boxes;
  const SeenBox seen =
      Look([&] { boxes.ShowExchangeError(nullptr, timer::ExchangeErrorText(ENXIO, 1)); });
  EXPECT_EQ(seen.caption, QStringLiteral("Ошибка обмена"));
  EXPECT_EQ(seen.text, QStringLiteral("Устройство не подключено или не выбран COM порт"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST(MessageBoxes, PlatformErrorCarriesTheTitleAndTheFullStop) {
  QtMessageBoxes boxes;
  const SeenBox seen = Look([&] {
    boxes.ShowPlatformError(
        nullptr, QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
  });
  // The caption is derived from the path of the running program, so the test computes it the same
  // way and does not depend on the name of the test binary.
  EXPECT_EQ(seen.caption, timer::ApplicationTitle(QCoreApplication::applicationFilePath()));
  // The text passed in ends in "changes" without a stop; the box adds the one seen here.
  EXPECT_EQ(seen.text, QStringLiteral("Invalid input value.  Use escape key to abandon changes."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST(MessageBoxes, PortInUseNamesThePort) {
  QtMessageBoxes boxes;
  // The argument is the port number as the user knows it, not an index into the list: 3 gives
  // COM3.
  const SeenBox seen = Look([&] { boxes.ShowPortInUse(nullptr, 3); });
  EXPECT_EQ(seen.caption, QStringLiteral("Ошибка обмена"));
  EXPECT_EQ(seen.text, QStringLiteral("COM3 занят другой программой."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

// The question before a read over changes not written: Enter and Esc answer
// Нет, and only Да reads.
TEST(MessageBoxes, ReadOverChangesNotWrittenSaysNoUnlessToldYes) {
  QtMessageBoxes boxes;
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    QString caption;
    QString text;
    // Armed again for each key, as a single shot fires once and AskReadUnwritten blocks until its
    // box is answered.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      text = box->text();
      QTest::keyClick(box, key);
    });
    EXPECT_FALSE(boxes.AskReadUnwritten(nullptr));
    EXPECT_EQ(caption, QStringLiteral("Чтение"));
    EXPECT_EQ(text, QStringLiteral("Изменения не записаны в устройство. Прочитать и заменить их?"));
  }
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // The button is found by its visible text, so this also fixes the Russian label that stands
    // for yes.
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == QStringLiteral("Да")) {
        button->click();
      }
    }
  });
  EXPECT_TRUE(boxes.AskReadUnwritten(nullptr));
}

}  // namespace
