// The settings file that once took the program down, through the window:
// start-up names the bad value and goes on, and closing saves over it.

#include <QDir>
#include <QFile>

#include "program_fixture.h"

namespace {

using DamagedSettings = ProgramTest;

TEST_F(DamagedSettings, AListBombIsNamedAtStartUpAndSavedOverAtClose) {
  ASSERT_TRUE(QDir(settingsFolder_.path()).mkpath(QStringLiteral("Marven")));
  QFile file(settingsFolder_.filePath(QStringLiteral("Marven/Vestrel.conf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"ini([General]
com=@Variant(\0\0\0\t(\x7f\0\0\0\ap)
auto=1
)ini");
  file.close();

  Open();

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("Invalid data type for 'com'"));
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Form().TabSheet3->cbcom->currentIndex(), -1);
  EXPECT_FALSE(Form().ExchangeRunning());

  ChoosePort(0);
  Form().TabSheet3->cbonload->setChecked(true);
  Form().close();

  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(boxes_.shown.size(), 1u);
  timer::TimerSettings settings;
  EXPECT_FALSE(timer::LoadSettings(settings));
  EXPECT_EQ(settings.com, 0);
  EXPECT_TRUE(settings.autoread);
}

}  // namespace
