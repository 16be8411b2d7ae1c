// Every write is read back, since the protocol has no acknowledgement: the
// window tells the user when the timer does not hold what was written, and a
// request to end the program lets a write and its check finish first.

#include <signal.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "close_on_signal.h"
#include "events_page.h"
#include "loads_page.h"
#include "options_page.h"
#include "support/device_clock.h"
#include "support/window_fixture.h"

namespace {

using std::chrono::milliseconds;
using namespace support::offsets;

class WriteCheck : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StoreSettings(0, 0);  // COM1, no read at start-up
    // Loads off; event 1 switches load 3 on on Wednesdays at 7:05:00, the
    // others are erased.
    TDeviceImage image = ToDeviceImage(virtualtimer::new_device_image(3, 9, 5, 0));
    SetEvent(image, 1, Control(2, 1, 3), 7, 5, 0);
    virtualtimer::set_device_image(1, ToHarnessImage(image));
  }

  // Opens the window, reads the timer, and edits the loads and the table:
  // load 2 on, event 1 at 12:34:56, event 2 switching load 4 off daily.
  void OpenAndEdit() {
    Open();
    Read();
    Form().TabSheet1->c2->setChecked(true);
    Grid().SetCell(3, 1, QStringLiteral("12:34:56"));
    Grid().SetCell(3, 2, QStringLiteral("18:00:00"));
    Form().EventModel.chan[1] = 3;
    Form().EventModel.day[1] = 8;
  }

  // Whether the timer holds the edits of OpenAndEdit.
  static bool HoldsTheEdits(const virtualtimer::Image& held) {
    return held[kLoads + 1] == 1 && held[kEvents + 1] == 12 && held[kEvents + 3] == 56 &&
           held[kEvents + 4] == Control(3, 0, 8) && held[kEvents + 5] == 18;
  }

  struct Shown {
    WindowContents contents;
    bool locked = false;
    bool busy = false;
  };

  // What the window showed while its box was up.
  std::optional<Shown> whileShown_;

  void WatchTheBox() {
    boxes_.whileShown = [this] {
      const QCursor* cursor = QApplication::overrideCursor();
      whileShown_ =
          Shown{Contents(), !ButtonsEnabled(), cursor && cursor->shape() == Qt::WaitCursor};
    };
  }
};

TEST_F(WriteCheck, ATimerThatTookTheWholeWriteShowsNoBoxAndTheComputersClock) {
  OpenAndEdit();
  Write();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(HoldsTheEdits(virtualtimer::device_image(1)));
  // The write and its read-back, each taking its fixed waits.
  EXPECT_EQ(virtualtimer::elapsed(), milliseconds(4746 + 10666 + 4746));
  EXPECT_LE(std::abs(support::DeviceClockAhead(1, [this] { return Now(); })), 0.5);
}

TEST_F(WriteCheck, AHostHeldUpMidSendOnEveryTrySaysSoAndKeepsWhatTheUserWrote) {
  OpenAndEdit();
  WatchTheBox();
  const WindowContents edited = Contents();
  // Half a second without a clock edge, eight seconds into each try of the
  // write: the timer gives the exchange up after the head. (One stall alone
  // is tried again and lands.)
  virtualtimer::stall_every_exchange(milliseconds(8000), milliseconds(500));
  Write();

  // Not "not connected": the computer was too busy, on every try.
  EXPECT_EQ(boxes_.shown,
            std::vector<QString>{timer::ExchangeErrorText(ETIMEDOUT, exchange::kTries)});
  ASSERT_TRUE(whileShown_);
  EXPECT_TRUE(whileShown_->locked);
  EXPECT_TRUE(whileShown_->busy);
  const virtualtimer::Image held = virtualtimer::device_image(1);
  EXPECT_EQ(held[kLoads + 1], 1) << "the head arrived";
  EXPECT_FALSE(HoldsTheEdits(held)) << "the table did not";
  // The clock shown is still the one read: the write's may not be there.
  EXPECT_EQ(Contents(), edited);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The user writes again, the machine less busy, and this time the timer
  // takes it.
  virtualtimer::cancel_stalls();
  boxes_.shown.clear();
  Write();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(HoldsTheEdits(virtualtimer::device_image(1)));
}

// Each failure the library names has its own text in the exchange error box:
// a computer too busy on every try, a port that carries no CTS; nothing
// attached keeps the program's own message.
TEST_F(WriteCheck, AFailedReadSaysWhyInTheExchangeErrorBox) {
  Open();
  boxes_.shown.clear();
  virtualtimer::stall_every_exchange(milliseconds(100), milliseconds(500));
  Read();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], timer::ExchangeErrorText(ETIMEDOUT, exchange::kTries));
  EXPECT_TRUE(boxes_.shown[0].contains(QStringLiteral("слишком занят")));
  EXPECT_TRUE(boxes_.shown[0].contains(QStringLiteral("попыток: 3")));

  virtualtimer::cancel_stalls();
  virtualtimer::set_fault(1, virtualtimer::Fault::cts_stuck_high);
  boxes_.shown.clear();
  Read();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(boxes_.shown[0].contains(QStringLiteral("CDC-ACM")));

  virtualtimer::set_fault(1, virtualtimer::Fault::nothing_attached);
  boxes_.shown.clear();
  Read();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
}

TEST_F(WriteCheck, ATimerThatReadsBackOtherwiseShowsTheWriteError) {
  OpenAndEdit();
  // From now on the timer sends load 2's byte with its low bit flipped: the
  // write's read half is valid, and so is the read-back, which differs.
  virtualtimer::set_fault(1, virtualtimer::Fault::flipped_bit, 8 * (kLoads + 1) + 7);
  Write();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kWriteErrorBox});
}

TEST_F(WriteCheck, AWriteWhoseReadHalfFailedKeepsTheExchangeErrorAndIsNotCheckedOrRetried) {
  OpenAndEdit();
  virtualtimer::set_fault(1, virtualtimer::Fault::wrong_endmark);
  const std::chrono::nanoseconds before = virtualtimer::elapsed();
  Write();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{timer::ExchangeErrorText(EILSEQ, 1)});
  EXPECT_EQ(virtualtimer::elapsed() - before, milliseconds(10666)) << "no read-back";
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 3 Время: 9:5:0"));
}

// "Часы в устройстве" shows a clock the timer holds: the one read, during a
// write and after one that failed; the one written once the timer took it.
TEST_F(WriteCheck, TheClockShownIsTheTimersOnceItTookIt) {
  Open();
  QLineEdit* clock = Form().TabSheet1->e_time;
  EXPECT_EQ(clock->text(), QString());
  ChoosePort(2);  // nothing attached: no clock ever
  boxes_.writeUnread = true;
  Write();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  EXPECT_EQ(clock->text(), QString());

  ChoosePort(1);
  Read();
  const QString read = clock->text();
  EXPECT_TRUE(read.startsWith(QStringLiteral("День: 3 Время: 9:5:"))) << read.toStdString();
  virtualtimer::hold_exchanges();
  Form().Button8->click();
  EXPECT_EQ(clock->text(), read);
  virtualtimer::release_exchanges();
  FinishExchange();
  // Sunday 21:08:09 when the window opened, then the failed write's
  // 10.666 s, the read's 4.746 s and the write's first 5.466 s, to the
  // nearest second.
  EXPECT_EQ(clock->text(), QStringLiteral("День: 7 Время: 21:8:30"));
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

// A logout, a service stop or Ctrl-C in the terminal that started the program.
class CloseOnSignalTest : public WriteCheck, public testing::WithParamInterface<int> {
 protected:
  void Raise() {
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    // The handler's byte reaches the event loop.
    QTest::qWait(50);
  }
};

TEST_P(CloseOnSignalTest, DuringAWriteItFinishesTheWriteAndItsCheckThenSavesAndCloses) {
  OpenAndEdit();
  CloseOnSignal closeOnSignal(Form());
  Form().TabSheet3->cbonload->setChecked(true);
  virtualtimer::hold_exchanges();
  Form().Button8->click();
  Raise();
  EXPECT_TRUE(Form().isVisible()) << "the window waits for the exchange";
  EXPECT_EQ(StoredValue("auto"), 0);

  virtualtimer::release_exchanges();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Form().isVisible(); }, 10000));
  EXPECT_TRUE(HoldsTheEdits(virtualtimer::device_image(1)));
  EXPECT_EQ(virtualtimer::elapsed(), milliseconds(4746 + 10666 + 4746)) << "checked";
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(StoredValue("auto"), 1);
}

TEST_P(CloseOnSignalTest, WithNoExchangeRunningItSavesAndClosesAtOnce) {
  Open();
  CloseOnSignal closeOnSignal(Form());
  Form().TabSheet3->cbonload->setChecked(true);
  Raise();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(StoredValue("auto"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseOnSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
