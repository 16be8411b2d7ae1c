// Every write is read back at once and compared with what was sent, since
// the protocol has no acknowledgement; a signal during a write is held until
// the write and its check end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/device_clock.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

using std::chrono::milliseconds;

// Loads 2 and 4 on; event 1 switches load 3 on on Wednesdays at 06:30:00,
// event 16 load 1 off daily at 18:00:00, the others are disabled.
std::string Document() {
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1}, {"action", "off"}, {"day", 0}, {"time", "00:00:00"}});
  }
  events[0] = {{"load", 3}, {"action", "on"}, {"day", 3}, {"time", "06:30:00"}};
  events[15] = {{"load", 1}, {"action", "off"}, {"day", 8}, {"time", "18:00:00"}};
  return nlohmann::json{{"loads", {false, true, false, true}}, {"events", events}}.dump();
}

bool HoldsTheDocument(const virtualtimer::Image& held) {
  const std::uint8_t first[] = {0xA3, 6, 30, 0};
  const std::uint8_t last[] = {0x08, 18, 0, 0};
  return held[kLoads] == 0 && held[kLoads + 1] == 1 && held[kLoads + 2] == 0 &&
         held[kLoads + 3] == 1 && std::equal(first, first + 4, held.begin() + kEvents) &&
         std::equal(last, last + 4, held.begin() + kEvents + 15 * 4);
}

class WriteCheck : public TimerctlTest {
 protected:
  double ClockAhead() {
    return support::DeviceClockAhead(1, [this] { return Now(); });
  }
};

TEST_F(WriteCheck, AWriteTheTimerTookWholeExitsZeroWithTheComputersClock) {
  const Outcome write = Run({"write", "-", "--port", "1"}, Document());
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");
  EXPECT_TRUE(HoldsTheDocument(virtualtimer::device_image(1)));
  EXPECT_EQ(virtualtimer::elapsed(), milliseconds(10666 + 4746)) << "read back once";
  EXPECT_LE(std::abs(ClockAhead()), 0.5);
}

TEST_F(WriteCheck, SyncTimeLeavesTheComputersClock) {
  const Outcome sync = Run({"sync-time", "--port", "1"});
  ASSERT_EQ(sync.status, 0) << sync.err;
  EXPECT_EQ(virtualtimer::elapsed(), milliseconds(5466 + 586)) << "the clock read back";
  EXPECT_LE(std::abs(ClockAhead()), 0.5);
}

struct StalledCase {
  const char* name;
  std::vector<std::string> args;
  // From the start of the command to the stall: inside what the timer takes.
  milliseconds after;
};

void PrintTo(const StalledCase& row, std::ostream* os) {
  *os << row.name;
}

// The host held up half a second, longer than the timer waits for the next
// clock edge: it gives the exchange up, and the library says so.
const StalledCase kStalledCases[] = {
    {"WriteInTheTable", {"write", "-"}, milliseconds(8000)},
    {"SetLoadInTheHead", {"set-load", "2", "on"}, milliseconds(586 + 4746 + 100)},
    {"SyncTimeInTheClock", {"sync-time"}, milliseconds(4746 + 100)},
};

class Stalled : public WriteCheck, public ::testing::WithParamInterface<StalledCase> {};

// The library saw its own stall: the write is made again, re-stamped, and
// lands; the try is said.
TEST_P(Stalled, IsTriedAgainAndLands) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--port", "1"});
  virtualtimer::stall_host(GetParam().after, milliseconds(500));
  const Outcome outcome = Run(args, Document());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("the computer stalled the exchange: try 2 of 3"), std::string::npos)
      << outcome.err;
}

// Stalled on every try: the user is told the computer was too busy, not
// that the timer is missing.
TEST_P(Stalled, EveryTryStalledSaysTheComputerWasTooBusy) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--port", "1"});
  virtualtimer::stall_every_exchange(milliseconds(100), milliseconds(500));
  const Outcome outcome = Run(args, Document());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("too busy"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("not connected"), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, Stalled, ::testing::ValuesIn(kStalledCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteCheck, AReadBackWithoutAValidAnswerIsNoWrite) {
  // The exchange's first half is valid; then the timer goes away.
  virtualtimer::set_fault(1, virtualtimer::Fault::vanishing, 74 * 8 + 74 * 8);
  const Outcome write = Run({"write", "-", "--port", "1"}, Document());
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.err.find("when reading back what was written"), std::string::npos) << write.err;
}

// Standard error, fd 2 itself, caught for as long as it lives: a signal
// handler writes there directly.
class CaughtStandardError {
 public:
  CaughtStandardError() {
    EXPECT_EQ(::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC), 0);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(pipe_[1], STDERR_FILENO);
  }
  ~CaughtStandardError() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  std::string Text() const {
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
};

class HeldSignal : public WriteCheck, public ::testing::WithParamInterface<int> {};

TEST_P(HeldSignal, DuringAWriteIsHeldUntilTheWriteAndItsCheckEnd) {
  const CaughtStandardError caught;
  virtualtimer::hold_exchanges();
  auto write = std::async(std::launch::async, [this] {
    return Run({"write", "-", "--port", "1"}, Document());
  });
  // Once the command has taken the signal over, its write is held at its
  // first wait.
  const auto taken = [this] {
    struct sigaction current {};
    ::sigaction(GetParam(), nullptr, &current);
    return current.sa_handler != SIG_DFL;
  };
  for (int tries = 0; tries < 5000 && !taken(); ++tries) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  if (taken()) {
    ::kill(::getpid(), GetParam());
  } else {
    ADD_FAILURE() << "the write never took the signal over";
  }
  const std::string said = caught.Text();
  virtualtimer::release_exchanges();
  const Outcome outcome = write.get();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(HoldsTheDocument(virtualtimer::device_image(1)));
  EXPECT_EQ(virtualtimer::elapsed(), milliseconds(10666 + 4746)) << "checked";
  EXPECT_NE(said.find("timerctl: finishing the write"), std::string::npos) << said;
  const std::string second =
      GetParam() == SIGINT ? "Ctrl-C" : "SIG" + std::string(sigabbrev_np(GetParam()));
  EXPECT_NE(said.find("a second " + second + " abandons it"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace timerctl::testing
