// Each exchange both front ends make, on the virtual timer in virtual time:
// what it ends with, judged by its verdict and by what the device holds.

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <functional>
#include <string>

#include "exchange/port.h"
#include "support/device_clock.h"
#include "support/device_image.h"
#include "virtualtimer/adapter.h"
#include "virtualtimer/harness.h"

namespace {

using exchange::Verdict;
using Outcome = Verdict::Outcome;
using std::chrono::milliseconds;
using namespace support::offsets;

// Sunday 23:59:50: a write's clock crosses the week's end.
const QDateTime kStart(QDate(2026, 12, 13), QTime(23, 59, 50));

QDateTime Now() {
  return support::VirtualNow(kStart);
}

// The device before each case: load 3 on, Wednesday 12:00:00, event 1 on
// load 2 at 07:30:00 on Mondays.
virtualtimer::Image Before() {
  virtualtimer::Image image = virtualtimer::new_device_image(3, 12, 0, 0);
  image[kLoads + 2] = 1;
  const std::uint8_t event[] = {1 << 6 | 1 << 5 | 1, 7, 30, 0};
  std::copy(std::begin(event), std::end(event), image.begin() + kEvents);
  return image;
}

// What the writes send: loads 1 and 4 on, event 1 on load 3 at 06:30:00 on
// Wednesdays, event 16 off daily at 18:00:00.
TDeviceImage Wanted() {
  TDeviceImage image = support::ToDeviceImage(Before());
  std::fill(std::begin(image.loads), std::end(image.loads), 0);
  image.loads[0] = 1;
  image.loads[3] = 1;
  const std::uint8_t first[] = {2 << 6 | 1 << 5 | 3, 6, 30, 0};
  const std::uint8_t last[] = {0 << 6 | 0 << 5 | 8, 18, 0, 0};
  std::copy(std::begin(first), std::end(first), image.events[0]);
  std::copy(std::begin(last), std::end(last), image.events[15]);
  return image;
}

enum class Operation { write_checked, sync_time, set_load };

struct Case {
  const char* name;
  Operation operation;
  int port;                 // COM1 has the device, COM2 nothing
  milliseconds stallAfter;  // 0: none; else the host stops half a second then
  Outcome outcome;
  bool sent;
  bool deviceChanged;  // the device holds what was sent
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

Verdict Exchange(Operation operation, const exchange::Port& port) {
  switch (operation) {
    case Operation::write_checked:
      return port.WriteChecked(Wanted(), Now, true).verdict;
    case Operation::sync_time:
      return port.SyncTime(Now, true);
    case Operation::set_load:
      return port.SetLoad(1, true, Now, true);
  }
  return {};
}

// Whether the device holds what `operation` sent, its clock within a
// second of the computer's where the operation set it.
bool Holds(Operation operation, const virtualtimer::Image& held) {
  const TDeviceImage wanted = Wanted();
  const bool clockSet = std::abs(support::DeviceClockAhead(1, Now)) <= 1.0;
  switch (operation) {
    case Operation::write_checked:
      return std::equal(wanted.loads, wanted.loads + 4, held.begin() + kLoads) &&
             std::equal(&wanted.events[0][0], &wanted.events[0][0] + LANVIK_TABLE_SIZE,
                        held.begin() + kEvents) &&
             clockSet;
    case Operation::sync_time:
      return clockSet;
    case Operation::set_load:
      return held[kLoads] == 1 && held[kLoads + 2] == 1;
  }
  return false;
}

class Exchanges : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    virtualtimer::reset();
    virtualtimer::set_device_image(1, Before());
  }
  void TearDown() override { virtualtimer::reset(); }
};

TEST_P(Exchanges, EndWithAVerdictThatSaysWhatTheDeviceHolds) {
  const Case& c = GetParam();
  const exchange::Port port(c.port);
  ASSERT_TRUE(port.is_open());
  if (c.stallAfter > milliseconds{0}) {
    virtualtimer::stall_host(c.stallAfter, milliseconds(500));
  }

  const Verdict verdict = Exchange(c.operation, port);

  EXPECT_EQ(verdict.outcome, c.outcome);
  EXPECT_EQ(verdict.sent, c.sent);
  EXPECT_EQ(verdict.done(), c.outcome == Outcome::landed);
  EXPECT_EQ(verdict.outcome == Outcome::not_held, !verdict.differences.empty());
  EXPECT_EQ(Holds(c.operation, virtualtimer::device_image(1)), c.deviceChanged);
  EXPECT_TRUE(virtualtimer::violations().empty() || c.stallAfter > milliseconds{0});
  EXPECT_EQ(verdict.tries, c.stallAfter > milliseconds{0} ? 2 : 1);
}

// A machine that stalls every exchange: each is tried kTries times, and the
// verdict says the computer stalled it; nothing derived from a stalled read
// reached the device. The clock is one whose reading leaves errno changed,
// as any library call may (on a busy machine the computer's clock left
// EAGAIN there, and a stalled write showed as not held): the cause
// is the failed call's.
TEST(Exchanges, StalledOnEveryTryEndsSayingSo) {
  const exchange::Clock clock = [] {
    const QDateTime now = Now();
    errno = EAGAIN;
    return now;
  };
  for (const Operation operation :
       {Operation::write_checked, Operation::sync_time, Operation::set_load}) {
    virtualtimer::reset();
    virtualtimer::set_device_image(1, Before());
    const exchange::Port port(1);
    virtualtimer::stall_every_exchange(milliseconds(100), milliseconds(300));
    int notes = 0;
    Verdict verdict;
    switch (operation) {
      case Operation::write_checked:
        verdict = port.WriteChecked(Wanted(), clock, true, [&](int) { ++notes; }).verdict;
        break;
      case Operation::sync_time:
        verdict = port.SyncTime(clock, true, [&](int) { ++notes; });
        break;
      case Operation::set_load:
        verdict = port.SetLoad(1, true, clock, true, [&](int) { ++notes; });
        break;
    }
    EXPECT_FALSE(verdict.done());
    EXPECT_EQ(verdict.error, ETIMEDOUT);
    EXPECT_EQ(verdict.tries, exchange::kTries);
    EXPECT_EQ(notes, exchange::kTries - 1);
  }
  virtualtimer::reset();
}

constexpr milliseconds kNone{0};
// Inside the send that follows the receive of the whole image.
constexpr milliseconds kMidSend{4746 + 200};
// Inside the read-back that follows a write.
constexpr milliseconds kMidReadBack{10666 + 200};

INSTANTIATE_TEST_SUITE_P(
    OperationsAndOutcomes, Exchanges,
    testing::Values(
        Case{"WriteLands", Operation::write_checked, 1, kNone, Outcome::landed, true, true},
        Case{"WriteToNothing", Operation::write_checked, 2, kNone, Outcome::no_answer, true, false},
        // A stall is tried again, re-stamped: the second try lands.
        Case{"WriteStalledMidSend", Operation::write_checked, 1, kMidSend, Outcome::landed, true,
             true},
        Case{"WriteReadBackStalled", Operation::write_checked, 1, kMidReadBack, Outcome::landed,
             true, true},
        Case{"SyncTimeLands", Operation::sync_time, 1, kNone, Outcome::landed, true, true},
        Case{"SyncTimeToNothingSendsNothing", Operation::sync_time, 2, kNone, Outcome::no_answer,
             false, false},
        Case{"SyncTimeStalledMidSend", Operation::sync_time, 1, kMidSend, Outcome::landed, true,
             true},
        Case{"SetLoadLands", Operation::set_load, 1, kNone, Outcome::landed, true, true},
        Case{"SetLoadToNothingSendsNothing", Operation::set_load, 2, kNone, Outcome::no_answer,
             false, false},
        Case{"SetLoadStalledMidSend", Operation::set_load, 1, milliseconds(586) + kMidSend,
             Outcome::landed, true, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Behind a USB adapter every line call adds its time, and where the status
// comes late every sample waits for it: the writes still land, and
// sync-time leaves the device's clock on the computer's, where the fixed
// waits alone would leave it seconds behind.
TEST(Exchanges, ThroughEachAdapterModelTheWritesLandAndTheClockIsSetRight) {
  for (const char* model : {"request", "interrupt", "polling", "packets",
                            "latency=1.5ms,stale=3ms,jitter=0.5ms", "latency=1ms,stale=10ms"}) {
    SCOPED_TRACE(model);
    virtualtimer::reset();
    virtualtimer::use_adapter(*virtualtimer::parse_adapter(model));
    virtualtimer::set_device_image(1, Before());
    const exchange::Port port(1);
    EXPECT_EQ(port.WriteChecked(Wanted(), Now, true).verdict.outcome, Outcome::landed);
    EXPECT_EQ(port.SetLoad(2, true, Now, true).outcome, Outcome::landed);
    EXPECT_EQ(port.SyncTime(Now, true).outcome, Outcome::landed);
    EXPECT_LE(std::abs(support::DeviceClockAhead(1, Now)), 0.6);
  }
  virtualtimer::reset();
}

// The window reads before it writes, and writes again on the same port:
// the read, then each landed write, tell the port how late a clock lands
// there, so its writes set the device's clock on the computer's too, where
// the fixed waits alone leave it 5 to 16 seconds behind. What is left is how
// much one exchange's time differs from the last's; behind packets, whose
// phase decides how long each sample waits, that is seconds.
TEST(Exchanges, AfterAReadThroughAnAdapterTheWritesSetTheClockNearlyRight) {
  const struct {
    const char* model;
    double within;  // seconds
  } cases[] = {{"direct", 0.6},
               {"interrupt", 0.6},
               {"latency=1ms,stale=10ms", 0.6},
               {"latency=1.5ms,stale=3ms,jitter=0.5ms", 0.6},
               {"polling", 2},
               {"packets", 3.5}};
  for (const auto& c : cases) {
    for (int phase = 0; phase < 40; ++phase) {
      SCOPED_TRACE(std::string(c.model) + ", phase " + std::to_string(phase));
      virtualtimer::reset();
      virtualtimer::use_adapter(*virtualtimer::parse_adapter(c.model));
      virtualtimer::set_device_image(1, Before());
      virtualtimer::advance(std::chrono::microseconds(phase * 777));
      const exchange::Port port(1);
      ASSERT_TRUE(port.ReadAll(Now).valid);
      for (const char* write : {"after the read", "after a write"}) {
        SCOPED_TRACE(write);
        ASSERT_EQ(port.WriteChecked(Wanted(), Now, true).verdict.outcome, Outcome::landed);
        EXPECT_LE(std::abs(support::DeviceClockAhead(1, Now)), c.within);
      }
    }
  }
  virtualtimer::reset();
}

TEST(Exchanges, AWriteUncheckedIsSentAndNotReadBack) {
  virtualtimer::reset();
  virtualtimer::set_device_image(1, Before());
  const exchange::Port port(1);
  const Verdict verdict = port.WriteChecked(Wanted(), Now, false).verdict;
  EXPECT_EQ(verdict.outcome, Outcome::unchecked);
  EXPECT_TRUE(verdict.done());
  EXPECT_EQ(virtualtimer::elapsed(), milliseconds(10666)) << "no read-back";
  virtualtimer::reset();
}

// The write stamps the image itself and hands it back as it went out: the
// computer's Sunday 23:59:50 plus the 5.466 s until the device takes the
// clock, rounded to the second the device then shows.
TEST(Exchanges, AWriteHandsBackTheImageItSentWithTheClockItStamped) {
  virtualtimer::reset();
  virtualtimer::set_device_image(1, Before());
  const exchange::Port port(1);
  const exchange::Written written = port.WriteChecked(Wanted(), Now, false);
  const support::ImageBytes sent = support::ToHarnessImage(written.image);
  EXPECT_EQ(written.image.weekday, 7);
  EXPECT_EQ(written.image.hours, 23);
  EXPECT_EQ(written.image.minutes, 59);
  EXPECT_EQ(written.image.seconds, 55);
  support::ImageBytes wanted = support::ToHarnessImage(Wanted());
  std::copy(sent.begin() + kSeconds, sent.begin() + kWeekday + 1, wanted.begin() + kSeconds);
  EXPECT_EQ(sent, wanted) << "only the clock is the write's own";
  const virtualtimer::Image held = virtualtimer::device_image(1);
  EXPECT_TRUE(std::equal(held.begin() + kLoads, held.begin() + kSeconds, sent.begin() + kLoads));
  virtualtimer::reset();
}

TEST(Exchanges, ReadAllGivesWhatCameInValidOrNot) {
  virtualtimer::reset();
  virtualtimer::set_device_image(1, Before());
  {
    const exchange::Port port(1);
    const exchange::Reading reading = port.ReadAll(Now);
    EXPECT_TRUE(reading.valid);
    EXPECT_EQ(support::ToHarnessImage(reading.image), Before());
  }
  const exchange::Port nothing(2);
  const exchange::Reading none = nothing.ReadAll(Now);
  EXPECT_FALSE(none.valid);
  EXPECT_EQ(support::ToHarnessImage(none.image), support::ImageBytes{});
  // Nothing attached: the marker is waited for a little, once.
  EXPECT_GE(virtualtimer::elapsed(), milliseconds(4746 + 4746));
  EXPECT_LE(virtualtimer::elapsed(), milliseconds(4746 + 4746 + 100));
  virtualtimer::reset();
}

TEST(Port, SaysWhyItDidNotOpenAndClosesWhenItGoes) {
  virtualtimer::reset();
  {
    const exchange::Port none;
    EXPECT_FALSE(none.is_open());
    const exchange::Port port(1);
    EXPECT_TRUE(port.is_open());
  }
  EXPECT_EQ(comclose(), -1) << "the port went with its Port";
  const exchange::Port missing(0);
  EXPECT_EQ(missing.failure(), exchange::OpenFailure::no_such_port);
  virtualtimer::reset();
}

}  // namespace
