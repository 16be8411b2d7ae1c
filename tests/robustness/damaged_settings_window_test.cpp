// The settings file that once took the program down, through the window:
// start-up names the bad value and goes on, and closing saves over it.

#include "support/window_fixture.h"

namespace {

using DamagedSettings = ProgramTest;

TEST_F(DamagedSettings, AListBombIsNamedAtStartUpAndSavedOverAtClose) {
  WriteSettingsFile("[General]\ncom=" + kVariantBomb + "\nauto=1\n");

  Open();

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("Invalid data type for 'com'"));
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Form().TabSheet3->cbcom->currentIndex(), -1);
  EXPECT_FALSE(Form().ExchangeRunning());

  ChoosePort(1);
  Form().TabSheet3->cbonload->setChecked(true);
  Form().close();

  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(boxes_.shown.size(), 1u);
  model::TimerSettings settings;
  EXPECT_FALSE(model::LoadSettings(settings));
  EXPECT_EQ(settings.com, 0);
  EXPECT_TRUE(settings.autoread);
}

}  // namespace
