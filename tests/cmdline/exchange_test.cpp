// What each command sends and changes on the device, and exit status 1 when
// the exchange fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

std::string WritableDocument() {
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1}, {"action", "on"}, {"day", 3}, {"time", "01:02:03"}});
  }
  return nlohmann::json{{"loads", {true, true, true, true}}, {"events", events}}.dump();
}

virtualtimer::Image WithoutClock(virtualtimer::Image image) {
  std::fill(image.begin() + kSeconds, image.begin() + kWeekday + 1, 0);
  return image;
}

struct Command {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const Command& row, std::ostream* os) {
  *os << row.name;
}

const Command kCommands[] = {
    {"Read", {"read"}},          {"ReadJson", {"read", "--json"}},     {"Write", {"write", "-"}},
    {"SyncTime", {"sync-time"}}, {"SetLoad", {"set-load", "2", "on"}},
};

struct FailingPort {
  const char* name;
  int port;
  std::string message;
  bool heldElsewhere = false;  // another program holds the port
};

void PrintTo(const FailingPort& row, std::ostream* os) {
  *os << row.name;
}

const FailingPort kFailingPorts[] = {
    {"NothingAttached", 2, "timerctl: no valid answer from the timer on COM2"},
    {"DoesNotOpen", 7, "timerctl: COM7 does not open: there is no such port"},
    {"HeldByAnotherProgram", 3, "timerctl: COM3 is in use by another program", true},
};

class FailedExchange : public TimerctlTest,
                       public ::testing::WithParamInterface<std::tuple<Command, FailingPort>> {};

TEST_P(FailedExchange, ExitsWith1AndPrintsNoData) {
  const auto& [command, port] = GetParam();
  std::vector<std::string> args = command.args;
  args.insert(args.end(), {"--port", std::to_string(port.port)});
  virtualtimer::hold_elsewhere(port.port, port.heldElsewhere);
  const Outcome outcome = Run(args, WritableDocument());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind(port.message, 0), 0u) << outcome.err;
  // COM1's clock runs on while COM2 is tried; nothing else of it changes.
  EXPECT_EQ(WithoutClock(virtualtimer::device_image(1)), WithoutClock(PreparedImage()));
}

INSTANTIATE_TEST_SUITE_P(Commands, FailedExchange,
                         ::testing::Combine(::testing::ValuesIn(kCommands),
                                            ::testing::ValuesIn(kFailingPorts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// Two cron jobs that meet on one port: the second waits for the first with
// --retry, and without it gives up at once; a port that is not there is
// not waited for.
TEST_F(TimerctlTest, RetryWaitsForAPortHeldByAnotherProgram) {
  virtualtimer::hold_elsewhere(1, true);
  onPause_ = [] { virtualtimer::hold_elsewhere(1, false); };
  const Outcome write = Run({"write", "-", "--port", "1", "--retry", "2"}, WritableDocument());
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err,
            "timerctl: COM1 is in use by another program\n"
            "timerctl: try 1 of 3 failed; trying again in 2 s\n");
  EXPECT_EQ(pauses_.size(), 1u);
  EXPECT_EQ(virtualtimer::device_image(1)[kLoads + 3], 1)
      << "the write went out once the port was free";

  pauses_.clear();
  const Outcome missing = Run({"read", "--port", "9", "--retry", "2"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(pauses_.empty()) << missing.err;
}

// setall sends its image after an answer it judged wrong; settime sends
// nothing after a failed read, and is not said to have.
TEST_F(TimerctlTest, SentAllTheSameIsSaidOnlyWhenSomethingWasSent) {
  const Outcome write = Run({"write", "-", "--port", "3"}, WritableDocument());
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.err.find("sent all the same"), std::string::npos) << write.err;
  const Outcome sync = Run({"sync-time", "--port", "3"});
  EXPECT_EQ(sync.status, 1);
  EXPECT_NE(sync.err.find("timerctl: "), std::string::npos) << sync.err;
  EXPECT_EQ(sync.err.find("sent all the same"), std::string::npos) << sync.err;
}

// A head read that fails leaves the other loads unknown: nothing is sent.
TEST_F(TimerctlTest, SetLoadSendsNothingWhenTheLoadsCannotBeRead) {
  virtualtimer::set_fault(1, virtualtimer::Fault::wrong_marker);
  const Outcome outcome = Run({"set-load", "2", "on", "--port", "1"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.find("sent all the same"), std::string::npos) << outcome.err;
  virtualtimer::set_fault(1, virtualtimer::Fault::none);
  const virtualtimer::Image device = virtualtimer::device_image(1);
  EXPECT_EQ(std::vector<int>(device.begin() + kLoads, device.begin() + kLoads + 4),
            (std::vector<int>{1, 0, 7, 0}));
}

// The image with the clock replaced: what a command that only sets the clock
// leaves on the device.
virtualtimer::Image WithClock(virtualtimer::Image image, int weekday, int hours, int minutes,
                              int seconds) {
  image[kWeekday] = static_cast<std::uint8_t>(weekday);
  image[kHours] = static_cast<std::uint8_t>(hours);
  image[kMinutes] = static_cast<std::uint8_t>(minutes);
  image[kSeconds] = static_cast<std::uint8_t>(seconds);
  return image;
}

struct ClockCase {
  const char* name;
  QDateTime now;
  int weekday, hours, minutes, seconds;
};

// The timer takes the clock at the end of the exchange (5.466 s in), so the
// time sent is the computer's then, to the nearest second.
void PrintTo(const ClockCase& row, std::ostream* os) {
  *os << row.name;
}

const ClockCase kClockCases[] = {
    {"Sunday", QDateTime(QDate(2024, 6, 2), QTime(10, 20, 29)), 7, 10, 20, 34},
    {"RoundsUp", QDateTime(QDate(2024, 6, 2), QTime(10, 20, 29, 600)), 7, 10, 20, 35},
    {"IntoMonday", QDateTime(QDate(2024, 6, 2), QTime(23, 59, 57)), 1, 0, 0, 2},
    {"Saturday", QDateTime(QDate(2024, 6, 1), QTime(8, 0, 0)), 6, 8, 0, 5},
};

class SyncTime : public TimerctlTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SyncTime, SetsOnlyTheClock) {
  const ClockCase& clock = GetParam();
  now_ = clock.now;
  const Outcome outcome = Run({"sync-time", "--port", "1"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(virtualtimer::device_image(1),
            WithClock(PreparedImage(), clock.weekday, clock.hours, clock.minutes, clock.seconds));
}

INSTANTIATE_TEST_SUITE_P(Clock, SyncTime, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A computer clock nothing has set: the nightly job (--require-synced)
// copies none of it and fails, a person is warned and it is copied.
TEST_F(TimerctlTest, AnUnsynchronisedClockIsRefusedWhereSynchronisedIsRequired) {
  clockSynchronised_ = false;
  const Outcome job = Run({"sync-time", "--port", "1", "--retry", "3", "--require-synced"});
  EXPECT_EQ(job.status, 1);
  EXPECT_EQ(job.err,
            "timerctl: this computer's clock is not synchronised (no time service keeps it, the "
            "kernel says), so it is not copied into the timer; sync-time without "
            "--require-synced copies it all the same\n");
  EXPECT_TRUE(NothingExchanged());
  EXPECT_TRUE(pauses_.empty()) << "not tried again";
  EXPECT_EQ(virtualtimer::device_image(1), PreparedImage());

  const Outcome person = Run({"sync-time", "--port", "1"});
  EXPECT_EQ(person.status, 0) << person.err;
  EXPECT_NE(person.err.find("timerctl: warning: this computer's clock is not synchronised"),
            std::string::npos)
      << person.err;
  EXPECT_NE(virtualtimer::device_image(1), PreparedImage()) << "the clock was copied";

  clockSynchronised_ = true;
  const Outcome synced = Run({"sync-time", "--port", "1", "--require-synced"});
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_EQ(synced.err, "");
}

struct LoadCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<int> loads;  // on the device afterwards; they start 1, 0, 7, 0
};

void PrintTo(const LoadCase& row, std::ostream* os) {
  *os << row.name;
}

const LoadCase kLoadCases[] = {
    {"Load2On", {"set-load", "2", "on"}, {1, 1, 7, 0}},
    {"Load3Off", {"set-load", "3", "off"}, {1, 0, 0, 0}},
    {"Load1OnAlreadyOn", {"set-load", "1", "on"}, {1, 0, 7, 0}},
    {"Load4OffAlreadyOff", {"set-load", "4", "off"}, {1, 0, 7, 0}},
    {"Load1Off", {"set-load", "1", "off"}, {0, 0, 7, 0}},
};

class SetLoad : public TimerctlTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SetLoad, ChangesOnlyThatLoad) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--port", "1"});
  const Outcome outcome = Run(args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const virtualtimer::Image device = virtualtimer::device_image(1);
  EXPECT_EQ(std::vector<int>(device.begin() + kLoads, device.begin() + kLoads + 4),
            GetParam().loads);
  const virtualtimer::Image prepared = PreparedImage();
  EXPECT_TRUE(std::equal(device.begin() + kEvents, device.end(), prepared.begin() + kEvents))
      << "events and end mark untouched";
  // setstate sends back the clock it read, so the clock stays on its
  // Tuesday noon.
  EXPECT_EQ(device[kWeekday], 2);
  EXPECT_EQ(device[kHours], 12);
  EXPECT_EQ(device[kMinutes], 0);
}

INSTANTIATE_TEST_SUITE_P(Loads, SetLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace timerctl::testing
