// The two boxes as the user sees them, dismissed from a timer.

#include <gtest/gtest.h>

#include <cerrno>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "error_box_text.h"
#include "message_boxes.h"

namespace {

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
  EXPECT_EQ(seen.caption, timer::ApplicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(seen.text, QStringLiteral("Invalid input value.  Use escape key to abandon changes."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

}  // namespace
