// Enter, Esc and the buttons, and what the window does with a close or a
// port choice while an exchange runs.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "loads_page.h"
#include "options_page.h"
#include "support/window_fixture.h"

namespace {

class Keys : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StoreSettings(0, 0);
    virtualtimer::set_device_image(1, virtualtimer::new_device_image(4, 6, 7, 8));
  }

  // What the last exchange did, told by the clock it left on the window.
  QString ClockShown() { return Form().TabSheet1->e_time->text(); }
  static QString DeviceClock() { return QStringLiteral("День: 4 Время: 6:7:8"); }
  // The computer's 21:08:09 as the timer takes it, 5.466 s into the write.
  static QString WrittenClock() { return QStringLiteral("День: 7 Время: 21:8:14"); }

  void Press(QWidget* focus, Qt::Key key) {
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    QTest::keyClick(focus, key);
  }
};

enum class Outcome { write, read, close };

struct KeyCase {
  const char* name;
  Qt::Key key;
  const char* focus;  // object name of the focused control
  Outcome outcome;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyPress : public Keys, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyPress, ClicksTheButtonItShould) {
  const KeyCase& c = GetParam();
  Open();
  Form().PageControl1->setCurrentIndex(c.focus == std::string("cbcom") ? 2 : 0);
  QWidget* focus = Form().findChild<QWidget*>(QString::fromLatin1(c.focus));
  ASSERT_NE(focus, nullptr);

  Press(focus, c.key);
  FinishExchange();

  switch (c.outcome) {
    case Outcome::write:
      EXPECT_EQ(ClockShown(), WrittenClock());
      break;
    case Outcome::read:
      EXPECT_EQ(ClockShown(), DeviceClock());
      break;
    case Outcome::close:
      EXPECT_FALSE(Form().isVisible());
      break;
  }
  if (c.outcome != Outcome::close) {
    EXPECT_TRUE(Form().isVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Focus, KeyPress,
    testing::Values(KeyCase{"EnterOnCheckBoxWrites", Qt::Key_Return, "c1", Outcome::write},
                    KeyCase{"KeypadEnterWrites", Qt::Key_Enter, "c3", Outcome::write},
                    KeyCase{"EnterInPortListWrites", Qt::Key_Return, "cbcom", Outcome::write},
                    KeyCase{"EnterOnReadButtonReads", Qt::Key_Return, "Button7", Outcome::read},
                    KeyCase{"EnterOnCloseButtonCloses", Qt::Key_Return, "Button1", Outcome::close},
                    KeyCase{"EscOnCheckBoxCloses", Qt::Key_Escape, "c1", Outcome::close},
                    KeyCase{"EscInPortListCloses", Qt::Key_Escape, "cbcom", Outcome::close},
                    KeyCase{"EscOnReadButtonCloses", Qt::Key_Escape, "Button7", Outcome::close}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Keys, NeitherKeyDoesAnythingDuringAnExchange) {
  Open();
  virtualtimer::hold_exchanges();
  Form().Button7->click();
  EXPECT_FALSE(Form().Button1->isEnabled());
  EXPECT_FALSE(Form().Button7->isEnabled());
  EXPECT_FALSE(Form().Button8->isEnabled());

  // The port list stays usable, and takes the focus.
  Press(Form().TabSheet3->cbcom, Qt::Key_Escape);
  Press(Form().TabSheet3->cbcom, Qt::Key_Return);
  virtualtimer::release_exchanges();
  FinishExchange();

  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(ClockShown(), DeviceClock());  // the read, and no write after it
  EXPECT_FALSE(Form().ExchangeRunning());
  EXPECT_TRUE(Form().Button1->isEnabled());
}

TEST_F(Keys, CloseDuringAnExchangeClosesWhenItEndsSavingTheSettingsOfThen) {
  Open();
  virtualtimer::hold_exchanges();
  Form().Button7->click();

  Form().close();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(StoredValue("auto"), 0);  // nothing saved before the window goes
  // Changed while the window waits for the exchange: saved all the same.
  Form().PageControl1->setCurrentWidget(Form().TabSheet3);
  QTest::mouseClick(Form().TabSheet3->cbonload, Qt::LeftButton);
  EXPECT_TRUE(Form().TabSheet3->cbonload->isChecked());

  virtualtimer::release_exchanges();
  FinishExchange();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(StoredValue("auto"), 1);
  EXPECT_TRUE(boxes_.shown.empty());  // the read ran on the open port
  EXPECT_EQ(ClockShown(), DeviceClock());
  TDeviceImage image{};
  EXPECT_EQ(getall(&image), -1);  // and the port was closed after it
}

TEST_F(Keys, PortChosenDuringAnExchangeOpensWhenItEnds) {
  virtualtimer::set_device_image(2, virtualtimer::new_device_image(1, 2, 3, 4));
  Open();
  virtualtimer::hold_exchanges();
  Form().Button7->click();

  QComboBox* cbcom = Form().TabSheet3->cbcom;
  cbcom->setFocus();
  QTest::keyClick(cbcom, Qt::Key_Down);  // COM1 -> COM2, as the user picks it
  EXPECT_EQ(cbcom->currentText(), QStringLiteral("COM2"));
  virtualtimer::release_exchanges();
  FinishExchange();
  EXPECT_EQ(ClockShown(), DeviceClock());  // read from COM1 to the end

  Read();
  EXPECT_TRUE(boxes_.shown.empty());
  // COM2's device, its clock run on by the two exchanges' time.
  EXPECT_TRUE(ClockShown().startsWith(QStringLiteral("День: 1 Время: 2:3:")))
      << ClockShown().toStdString();
}

TEST_F(Keys, PortListTakesNoTypedText) {
  Open();
  EXPECT_FALSE(Form().TabSheet3->cbcom->isEditable());
}

}  // namespace
