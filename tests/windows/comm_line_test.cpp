// The Windows line over a recording stand-in for the serial driver: which
// EscapeCommFunction requests reach it, in which order, and what the wire
// shows for them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lanvik/internal/comm_line.h"
#include "lanvik/internal/protocol.h"

namespace lanvik {
namespace {

// The driver's side: every request by its Win32 name, and the levels of DTR
// and RTS it leaves.
struct Driver {
  struct Levels {
    bool dtr;
    bool rts;
    bool operator==(const Levels&) const = default;
  };

  // Both lists grow by one entry for each request, so entry i of the second holds the levels that
  // request i left.
  std::vector<std::string> calls;
  std::vector<Levels> after_each_call;
  Levels now{false, false};
  bool cts = false;

  // A request that changes no level is recorded like the others; the tests of the repeats depend
  // on that.
  void apply(CommRequest request) {
    switch (request) {
      case CommRequest::set_dtr:
        calls.push_back("SETDTR");
        now.dtr = true;
        break;
      case CommRequest::clear_dtr:
        calls.push_back("CLRDTR");
        now.dtr = false;
        break;
      case CommRequest::set_rts:
        calls.push_back("SETRTS");
        now.rts = true;
        break;
      case CommRequest::clear_rts:
        calls.push_back("CLRRTS");
        now.rts = false;
        break;
    }
    after_each_call.push_back(now);
  }

  // The levels the wire goes through, each change once.
  std::vector<Levels> waveform() const {
    // Starts from both lines low, the same levels `now` starts with, so a first request that only
    // confirms them adds no step.
    std::vector<Levels> steps{{false, false}};
    for (const Levels& l : after_each_call) {
      if (!(l == steps.back())) {
        steps.push_back(l);
      }
    }
    return steps;
  }

  // What a device clocks in: RTS at each rising DTR edge.
  std::vector<std::uint8_t> clocked_bytes() const {
    // Bits come most significant first: RTS levels 1,0,1,0,0,1,0,1 at eight rising edges give
    // 0xA5. Bits left over after the last full byte are dropped.
    std::vector<std::uint8_t> bytes;
    Levels before{false, false};
    int bits = 0;
    std::uint8_t byte = 0;
    for (const Levels& l : after_each_call) {
      // Only a change from low to high counts, so a SETDTR repeated while DTR is already high
      // clocks in nothing.
      if (l.dtr && !before.dtr) {
        byte = static_cast<std::uint8_t>((byte << 1) | (l.rts ? 1 : 0));
        if (++bits == 8) {
          bytes.push_back(byte);
          bits = 0;
          byte = 0;
        }
      }
      before = l;
    }
    return bytes;
  }
};

// Keeps a reference, so the driver must outlive the port. Every request succeeds and CTS can
// always be read; failures of the port are not played here.
class RecordingPort final : public CommPort {
 public:
  explicit RecordingPort(Driver& driver) : driver_(driver) {}
  bool escape(CommRequest request) override {
    driver_.apply(request);
    return true;
  }
  std::optional<bool> cts_on() override { return driver_.cts; }

 private:
  Driver& driver_;
};

// Time stands still and waits return at once: these tests see the order of requests, not their
// spacing.
class NoWaits final : public Pacer {
 public:
  Clock::time_point now() override { return {}; }
  void mark() override {}
  void wait(std::chrono::milliseconds) override {}
};

// Every port number opens, onto the one recorded driver.
class RecordingBackend final : public Backend {
 public:
  Pacer& pacer() override { return pacer_; }
  // Each line opened writes to the same record, on top of what is there. The line also uses this
  // backend's pacer, so the backend has to outlive it; the tests declare it first for that reason.
  std::unique_ptr<Line> open(int) override {
    return std::make_unique<CommLine>(std::make_unique<RecordingPort>(driver), pacer_);
  }

  Driver driver;

 private:
  NoWaits pacer_;
};

using Steps = void (*)(Line&);

// `steps` is a plain function pointer, so the lambdas in the table cannot capture anything.
struct LineCase {
  const char* name;
  Steps steps;
  std::vector<std::string> calls;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class CommLineCalls : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommLineCalls, IssueTheseRequestsInOrder) {
  RecordingBackend backend;
  const auto line = backend.open(5);
  GetParam().steps(*line);
  // The record runs from before open(), so this also demands that opening a line sends no request
  // of its own.
  EXPECT_EQ(backend.driver.calls, GetParam().calls);
}

// The rule behind the table: after each RTS request the line sends DTR again at the level last
// asked for, and a clock() call alone sends one request.
INSTANTIATE_TEST_SUITE_P(
    Requests, CommLineCalls,
    ::testing::Values(
        LineCase{"ClockHighIsSetDtr", [](Line& l) { l.clock(true); }, {"SETDTR"}},
        LineCase{"ClockLowIsClearDtr", [](Line& l) { l.clock(false); }, {"CLRDTR"}},
        // The DTR level is not known yet, so nothing can be repeated.
        LineCase{"DataBeforeAnyClockIsRtsAlone", [](Line& l) { l.data(true); }, {"SETRTS"}},
        LineCase{"DataHighRepeatsClockLow",
                 [](Line& l) {
                   l.clock(false);
                   l.data(true);
                 },
                 {"CLRDTR", "SETRTS", "CLRDTR"}},
        LineCase{"DataLowRepeatsClockHigh",
                 [](Line& l) {
                   l.clock(true);
                   l.data(false);
                 },
                 {"SETDTR", "CLRRTS", "SETDTR"}},
        LineCase{"RepeatFollowsTheLatestClock",
                 [](Line& l) {
                   // High, then low: the repeat after the data must be CLRDTR. A line that kept
                   // the first level would send SETDTR and so add a clock edge.
                   l.clock(true);
                   l.clock(false);
                   l.data(true);
                 },
                 {"SETDTR", "CLRDTR", "SETRTS", "CLRDTR"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// CTS changes between the two samples, so a level remembered from the first would fail the second.
TEST(CommLine, SampleReadsCts) {
  RecordingBackend backend;
  const auto line = backend.open(5);
  backend.driver.cts = true;
  EXPECT_TRUE(line->sample());
  backend.driver.cts = false;
  EXPECT_FALSE(line->sample());
}

// The engine's start sequence and a send over the Windows line: every RTS
// change is followed by DTR at its level, and the wire still shows exactly
// the sequence and the bytes without the repeats.
TEST(CommLineUnderTheEngine, StartSequenceRepeatsDtrAfterEachRtsChange) {
  RecordingBackend backend;
  Link link(backend);
  ASSERT_EQ(link.cominit(5), 0);
  // Drops whatever cominit() sent, so the comparison starts at the sequence itself. The driver is
  // assigned in place, which keeps the open port's reference to it valid.
  backend.driver = {};

  link.startframe();

  // Six line calls make nine requests: three clock() calls with one each, and three data() calls
  // with two each.
  EXPECT_EQ(backend.driver.calls,
            (std::vector<std::string>{"CLRDTR", "CLRRTS", "CLRDTR", "SETDTR", "SETRTS", "SETDTR",
                                      "CLRRTS", "SETDTR", "CLRDTR"}));
  using L = Driver::Levels;
  // The nine requests leave five steps. The first three keep both lines low, and the SETDTR after
  // SETRTS and after CLRRTS finds DTR already high.
  EXPECT_EQ(
      backend.driver.waveform(),
      (std::vector<L>{{false, false}, {true, false}, {true, true}, {true, false}, {false, false}}));
}

TEST(CommLineUnderTheEngine, RepeatsAddNoClockEdge) {
  RecordingBackend backend;
  Link link(backend);
  ASSERT_EQ(link.cominit(5), 0);
  // The record is not cleared after cominit() here, so a rising DTR edge during opening, or a
  // start sequence sent by writehead(), would shift all the bits that follow.
  const std::vector<std::uint8_t> head{0x00, 0xA5, 0x00, 0xFF, 0x01, 0x80, 0x5A, 0x3C, 0xC3};
  std::copy(head.begin(), head.end(), link.txbuf.begin());

  link.writehead();

  std::vector<std::uint8_t> expected = head;
  // The engine puts the marker in the first place itself, though txbuf held 0x00 there.
  expected[0] = LANVIK_MARKER;
  EXPECT_EQ(backend.driver.clocked_bytes(), expected);
}

struct NameCase {
  int number;
  const char* device;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.number;
}

class ComDeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ComDeviceName, IsPrefixAndSignedDecimal) {
  EXPECT_EQ(com_device_name(GetParam().number), GetParam().device);
}

// The number goes into the name as it is: zero and negative numbers are not refused at this point.
// The raw strings keep the backslashes of the prefix readable.
INSTANTIATE_TEST_SUITE_P(Numbers, ComDeviceName,
                         ::testing::Values(NameCase{1, R"(\\.\COM1)"}, NameCase{12, R"(\\.\COM12)"},
                                           NameCase{0, R"(\\.\COM0)"},
                                           NameCase{-3, R"(\\.\COM-3)"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           // GoogleTest allows no minus sign in a test name, so -3 becomes
                           // "Minus3" and 12 becomes "Port12".
                           return info.param.number < 0
                                      ? "Minus" + std::to_string(-info.param.number)
                                      : "Port" + std::to_string(info.param.number);
                         });

}  // namespace
}  // namespace lanvik
