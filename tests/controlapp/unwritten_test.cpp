// What the window knows the timer holds: a write with nothing read from the
// port asks first, a close with changes the timer does not hold asks, and a
// close nobody is there to answer does not.

#include <signal.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPushButton>

#include "close_on_signal.h"
#include "events_page.h"
#include "loads_page.h"
#include "options_page.h"
#include "support/window_fixture.h"
#include "time_mask_edit.h"

namespace {

class Unwritten : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StoreSettings(0, 0);  // COM1, no read at start-up
    TDeviceImage image = ToDeviceImage(virtualtimer::new_device_image(3, 9, 5, 0));
    image.loads[1] = 1;
    image.loads[3] = 1;
    for (int row = 1; row <= model::kEventRows; ++row) {
      SetEvent(image, row, Control(row % 4, row % 2, row % 8 + 1), row, 2 * row, 3 * row);
    }
    virtualtimer::set_device_image(1, ToHarnessImage(image));
    virtualtimer::set_device_image(2, ToHarnessImage(image));
    held_ = Events(1);
  }

  static std::vector<std::uint8_t> Events(int port) {
    const virtualtimer::Image image = virtualtimer::device_image(port);
    return {image.begin() + LANVIK_OFS_EVENTS,
            image.begin() + LANVIK_OFS_EVENTS + LANVIK_TABLE_SIZE};
  }

  QCheckBox& Load(int k) { return *Form().TabSheet1->Loads()[k - 1]; }

  std::vector<std::uint8_t> held_;
};

TEST_F(Unwritten, WriteWithNothingReadAsksAndNoLeavesTheTimerAlone) {
  Open();
  Load(1).setChecked(true);
  boxes_.writeUnread = false;
  const std::chrono::nanoseconds before = virtualtimer::elapsed();

  Form().Button8->click();

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kWriteUnreadQuestion});
  EXPECT_FALSE(Form().ExchangeRunning());
  EXPECT_EQ(virtualtimer::elapsed(), before) << "nothing sent";
  EXPECT_EQ(Events(1), held_);
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_LOADS + 1], 1);
}

TEST_F(Unwritten, WriteWithNothingReadAnsweredYesWritesAndAsksNoMore) {
  Open();
  Load(1).setChecked(true);

  Write();

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kWriteUnreadQuestion});
  EXPECT_TRUE(boxes_.shown.empty());
  const virtualtimer::Image image = virtualtimer::device_image(1);
  EXPECT_EQ(image[LANVIK_OFS_LOADS], 1);
  EXPECT_EQ(image[LANVIK_OFS_LOADS + 1], 0);
  EXPECT_EQ(Events(1), std::vector<std::uint8_t>(LANVIK_TABLE_SIZE, 0));
  // The timer holds the window's table now.
  Write();
  EXPECT_EQ(boxes_.asked.size(), 1u);
}

TEST_F(Unwritten, AReadOnThePortStopsTheQuestionAndAnotherPortBringsItBack) {
  Open();
  Read();
  Load(1).setChecked(true);
  Write();
  EXPECT_TRUE(boxes_.asked.empty());
  EXPECT_EQ(Events(1), held_);

  // The same port chosen again is still the port read.
  ChoosePort(1);
  Write();
  EXPECT_TRUE(boxes_.asked.empty());

  ChoosePort(2);
  boxes_.writeUnread = false;
  Form().Button8->click();
  EXPECT_EQ(boxes_.asked, std::vector<QString>{kWriteUnreadQuestion});
  EXPECT_FALSE(Form().ExchangeRunning());
  EXPECT_EQ(Events(2), held_);

  // A read that fails knows nothing.
  ChoosePort(3);
  Read();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  Form().Button8->click();
  EXPECT_EQ(boxes_.asked.size(), 2u);

  ChoosePort(2);
  Read();
  Write();
  EXPECT_EQ(boxes_.asked.size(), 2u);
}

TEST_F(Unwritten, ACloseWithNothingChangedDoesNotAsk) {
  Open();
  Read();
  // Changed and changed back, and the time editor opened and left.
  Load(1).setChecked(true);
  Load(1).setChecked(false);
  ShowEventsPage();
  ClickCell(3, 2);
  ClickCell(0, 1);
  ClickCell(2, 1);
  QTest::keyClick(Form().TabSheet2->cb_day, Qt::Key_Escape);

  QTest::keyClick(&Grid(), Qt::Key_Escape);

  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(boxes_.asked.empty());
}

struct CloseCase {
  const char* name;
  void (*change)(TForm1&);
  void (*close)(TForm1&);
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

class CloseUnwritten : public Unwritten, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseUnwritten, AsksAndNoKeepsTheWindow) {
  Open();
  Read();
  GetParam().change(Form());
  boxes_.closeUnwritten = false;

  GetParam().close(Form());

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kCloseUnwrittenQuestion});
  EXPECT_TRUE(Form().isVisible());
  EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()) && StoredValue("auto") == 1);

  boxes_.closeUnwritten = true;
  Form().TabSheet3->cbonload->setChecked(true);
  GetParam().close(Form());
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(StoredValue("auto"), 1);
  EXPECT_EQ(Events(1), held_);
}

void CheckLoadOne(TForm1& form) {
  form.TabSheet1->Loads()[0]->setChecked(true);
}
void UncheckLoadTwo(TForm1& form) {
  form.TabSheet1->Loads()[1]->setChecked(false);
}
void NewTime(TForm1& form) {
  form.TabSheet2->sg->SetCell(3, 4, QStringLiteral("12:00:00"));
}
void NewDay(TForm1& form) {
  form.EventModel.day[15] = 8;
}
void CloseButton(TForm1& form) {
  form.Button1->click();
}
void EscKey(TForm1& form) {
  QTest::keyClick(form.Button7, Qt::Key_Escape);
}
void CloseBox(TForm1& form) {
  form.close();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CloseUnwritten,
    testing::Values(CloseCase{"LoadCheckedByCloseButton", CheckLoadOne, CloseButton},
                    CloseCase{"LoadUncheckedByEsc", UncheckLoadTwo, EscKey},
                    CloseCase{"TimeByCloseBox", NewTime, CloseBox},
                    CloseCase{"DayByEsc", NewDay, EscKey}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(Unwritten, AWriteTheTimerHoldsEndsTheQuestionOneThatFailsDoesNot) {
  Open();
  Read();
  Load(1).setChecked(true);
  Write();
  Form().close();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(boxes_.asked.empty());

  Open();
  Read();
  Load(1).setChecked(false);
  ChoosePort(3);
  boxes_.writeUnread = true;
  Write();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  boxes_.asked.clear();
  boxes_.closeUnwritten = false;
  Form().close();
  EXPECT_EQ(boxes_.asked, std::vector<QString>{kCloseUnwrittenQuestion});
  EXPECT_TRUE(Form().isVisible());
}

TEST_F(Unwritten, AnUnfinishedTimeInItsEditorCountsAsAChange) {
  Open();
  Read();
  ShowEventsPage();
  ClickCell(3, 1);
  QTest::keyClicks(Form().TabSheet2->me_time, QStringLiteral("1"));
  boxes_.closeUnwritten = false;
  Form().close();
  EXPECT_EQ(boxes_.asked, std::vector<QString>{kCloseUnwrittenQuestion});
  EXPECT_TRUE(Form().isVisible());
}

TEST_F(Unwritten, ASignalClosesWithoutAsking) {
  Open();
  Read();
  CloseOnSignal closeOnSignal(Form());
  Load(1).setChecked(true);
  Form().TabSheet3->cbonload->setChecked(true);
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form().isVisible(); }, 5000));
  EXPECT_TRUE(boxes_.asked.empty());
  EXPECT_EQ(StoredValue("auto"), 1);
}

// The close box or Alt+F4 as the window manager hands it over: a close
// event on the window's platform window.
void CloseBoxClicked(TForm1& form) {
  QCloseEvent close;
  QCoreApplication::sendEvent(form.windowHandle(), &close);
}

// How the close question came: "Закрыть" pressed, or a close asked for while
// a write ran that then failed.
enum class AskedBy { close_button, failed_write };

class OverTheCloseQuestion : public Unwritten, public testing::WithParamInterface<AskedBy> {
 protected:
  void SetUp() override {
    Unwritten::SetUp();
    Open();
    Read();
    Load(1).setChecked(true);
    // Kept only by the settings, which only a close that goes saves.
    Form().TabSheet3->cbonload->setChecked(true);
  }

  // Brings the close question.
  void Ask() {
    if (GetParam() == AskedBy::close_button) {
      Form().Button1->click();
      return;
    }
    virtualtimer::set_fault(1, virtualtimer::Fault::nothing_attached);
    virtualtimer::hold_exchanges();
    Form().Button8->click();
    Form().close();
    virtualtimer::release_exchanges();
    FinishExchange();
    EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  }
};

// A second close while the first one asks would otherwise be taken as done,
// and the program would end without saving.
TEST_P(OverTheCloseQuestion, TheCloseBoxDoesNothingFurther) {
  boxes_.closeUnwritten = false;
  boxes_.whileAsked = [this] { CloseBoxClicked(Form()); };

  Ask();

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kCloseUnwrittenQuestion});
  EXPECT_TRUE(Form().isVisible());
  EXPECT_TRUE(Form().windowHandle()->isVisible());
  EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()) && StoredValue("auto") == 1);

  boxes_.whileAsked = nullptr;
  boxes_.closeUnwritten = true;
  Form().close();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(StoredValue("auto"), 1);
}

// The box goes as a signal dismisses it, and the close it asked for goes on.
TEST_P(OverTheCloseQuestion, ASignalEndsTheProgramSavingTheSettings) {
  CloseOnSignal closeOnSignal(Form());
  boxes_.closeUnwritten = false;  // what a dismissed question answers
  boxes_.whileAsked = [] {
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    QTest::qWait(100);
  };

  Ask();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form().isVisible(); }, 5000));

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kCloseUnwrittenQuestion});
  EXPECT_EQ(StoredValue("auto"), 1);
  EXPECT_EQ(Events(1), held_);
}

INSTANTIATE_TEST_SUITE_P(Asked, OverTheCloseQuestion,
                         testing::Values(AskedBy::close_button, AskedBy::failed_write),
                         [](const testing::TestParamInfo<AskedBy>& info) {
                           return info.param == AskedBy::close_button ? "ByTheCloseButton"
                                                                      : "AfterAFailedWrite";
                         });

TEST_F(Unwritten, ASignalWhileAReadAsksEndsTheProgramSavingTheSettings) {
  Open();
  Read();
  CloseOnSignal closeOnSignal(Form());
  Load(1).setChecked(true);
  Form().TabSheet3->cbonload->setChecked(true);
  boxes_.readUnwritten = false;  // what a dismissed question answers
  boxes_.whileAsked = [] {
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    QTest::qWait(100);
  };

  Form().Button7->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form().isVisible(); }, 5000));

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kReadUnwrittenQuestion});
  EXPECT_FALSE(Form().ExchangeRunning());
  EXPECT_EQ(StoredValue("auto"), 1);
}

// Nobody is there to read a box on the way out: settings that cannot be
// saved do not hold the program.
TEST_F(Unwritten, ASignalEndsTheProgramThoughTheSettingsCannotBeSaved) {
  Open();
  CloseOnSignal closeOnSignal(Form());
  const FolderTakesNoNewFiles readOnly(VendorFolder());
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form().isVisible(); }, 5000));
  EXPECT_TRUE(boxes_.shown.empty());
}

// A read replaces what the window shows: changes not written are asked
// about first, as a close asks.
TEST_F(Unwritten, AReadOverChangesNotWrittenAsksAndNoKeepsThem) {
  Open();
  Read();
  Load(1).setChecked(true);
  Grid().SetCell(3, 2, QStringLiteral("12:00:00"));
  boxes_.readUnwritten = false;
  const std::chrono::nanoseconds before = virtualtimer::elapsed();

  Form().Button7->click();

  EXPECT_EQ(boxes_.asked, std::vector<QString>{kReadUnwrittenQuestion});
  EXPECT_FALSE(Form().ExchangeRunning());
  EXPECT_EQ(virtualtimer::elapsed(), before) << "nothing read";
  EXPECT_TRUE(Load(1).isChecked());
  EXPECT_EQ(Grid().Cell(3, 2), QStringLiteral("12:00:00"));

  boxes_.readUnwritten = true;
  Read();
  EXPECT_EQ(boxes_.asked.size(), 2u);
  EXPECT_FALSE(Load(1).isChecked());
  EXPECT_EQ(Grid().Cell(3, 2), QStringLiteral("2:4:6"));
  // Nothing left to lose: the next read does not ask.
  Read();
  EXPECT_EQ(boxes_.asked.size(), 2u);
}

// The control the user worked with has the focus again once the exchange
// has unlocked the window, not the tab bar the lock handed it to.
TEST_F(Unwritten, AfterAnExchangeTheFocusIsBackWhereItWas) {
  Open();
  Read();
  for (QWidget* focused :
       std::initializer_list<QWidget*>{Form().Button7, Form().Button8, &Load(3)}) {
    SCOPED_TRACE(focused->objectName().toStdString());
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    QTest::keyClick(focused, Qt::Key_Return);  // Enter writes from anywhere but "Прочитать"
    FinishExchange();
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_TRUE(focused->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
  }
}

}  // namespace
