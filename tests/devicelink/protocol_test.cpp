// The protocol engine on a recording fake: every level, order and wait of
// the eight operations, what they copy and patch, and how they judge what
// came back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <utility>

#include "lanvik/internal/protocol.h"
#include "recording_line.h"

namespace lanvik {
namespace {

using std::chrono::milliseconds;
using testing::FakeBackend;
using testing::LineEvent;
using testing::Wire;

constexpr int kPort = 5;

std::vector<std::uint8_t> valid_image() {
  std::vector<std::uint8_t> image(LANVIK_IMAGE_SIZE);
  std::iota(image.begin(), image.end(), std::uint8_t{0x10});
  image[LANVIK_OFS_MARKER] = LANVIK_MARKER;
  image[LANVIK_OFS_ENDMARK] = LANVIK_ENDMARK;
  return image;
}

class ProtocolTest : public ::testing::Test {
 protected:
  ProtocolTest() {
    backend.wires[kPort];
    EXPECT_EQ(link.cominit(kPort), 0);
    wire().events.clear();
  }

  Wire& wire() { return backend.wires[kPort]; }
  milliseconds elapsed() const { return backend.pacer_.elapsed(); }

  // The bytes sent after the start sequence and a receive of `received`.
  std::vector<std::uint8_t> sent_after(std::size_t received) const {
    return backend.wires.at(kPort).sent_bytes(1 + received * 8);
  }

  FakeBackend backend;
  Link link{backend};
};

// --- The waveform -------------------------------------------------------

// The events the host must produce, built from the line description rather
// than from the engine.
struct Expected {
  std::vector<LineEvent> events;
  milliseconds t{0};

  void clock(bool level) { events.push_back({LineEvent::clock, level, t}); }
  void data(bool level) { events.push_back({LineEvent::data, level, t}); }
  void sample(bool level) { events.push_back({LineEvent::sample, level, t}); }
  void wait(int ms) { t += milliseconds(ms); }

  void start() {
    clock(false), data(false), wait(2);
    clock(true), wait(2);
    data(true), wait(2);
    data(false), wait(2);
    clock(false), wait(2);
  }
  void receive(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t byte : bytes) {
      for (int bit = 7; bit >= 0; --bit) {
        sample(((byte >> bit) & 1) != 0);
        clock(true), wait(4);
        clock(false), wait(4);
      }
    }
  }
  void send(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t byte : bytes) {
      for (int bit = 7; bit >= 0; --bit) {
        data(((byte >> bit) & 1) != 0), wait(2);
        clock(true), wait(4);
        clock(false), wait(4);
      }
    }
  }
};

TEST_F(ProtocolTest, GetallIsStartThenSeventyFourBytesSampledBeforeEachRisingEdge) {
  const auto image = valid_image();
  wire().answer_bytes(image);
  TDeviceImage got{};
  EXPECT_EQ(link.getall(&got), 0);

  Expected expected;
  expected.start();
  expected.receive(image);
  EXPECT_EQ(wire().events, expected.events);
  EXPECT_EQ(elapsed(), milliseconds(4746));
}

TEST_F(ProtocolTest, SetallSendsRightAfterTheReceiveMostSignificantBitFirst) {
  const auto answer = valid_image();
  wire().answer_bytes(answer);
  auto image = valid_image();
  image[1] = 0xA5;
  TDeviceImage arg{};
  std::memcpy(&arg, image.data(), sizeof arg);
  EXPECT_EQ(link.setall(arg), 0);

  Expected expected;
  expected.start();
  expected.receive(answer);
  // The first data level comes 4 ms after the receive's last falling edge.
  expected.send(image);
  EXPECT_EQ(wire().events, expected.events);
  EXPECT_EQ(elapsed(), milliseconds(10666));
}

TEST_F(ProtocolTest, ByteA5GoesOutAsOneLevelPerClockPulse) {
  wire().answer_bytes(valid_image());
  std::array<std::uint8_t, LANVIK_TABLE_SIZE> table{};
  table[0] = 0xA5;
  link.setalarm(table.data());
  // Data levels set during the send, in order: marker first, then load 1 ...
  std::vector<bool> levels;
  bool sending = false;
  std::size_t rising = 0;
  for (const LineEvent& e : wire().events) {
    if (e.kind == LineEvent::clock && e.level && ++rising == 1 + 74 * 8) {
      sending = true;
    }
    if (sending && e.kind == LineEvent::data) {
      levels.push_back(e.level);
    }
  }
  ASSERT_EQ(levels.size(), 74u * 8);
  const std::vector<bool> a5(levels.begin() + 9 * 8, levels.begin() + 10 * 8);
  EXPECT_EQ(a5, (std::vector<bool>{1, 0, 1, 0, 0, 1, 0, 1}));
}

struct Timing {
  std::string name;
  std::function<std::int32_t(Link&)> run;
  int minimum_ms;
  std::size_t received;
  std::size_t sent;
};

void PrintTo(const Timing& t, std::ostream* os) {
  *os << t.name;
}

class OperationTiming : public ProtocolTest, public ::testing::WithParamInterface<Timing> {};

TEST_P(OperationTiming, TakesExactlyItsWaitsAndMovesItsBytes) {
  const Timing& op = GetParam();
  wire().answer_bytes(valid_image());
  op.run(link);
  EXPECT_EQ(elapsed(), milliseconds(op.minimum_ms));

  std::size_t samples = 0;
  std::size_t rising = 0;
  for (const LineEvent& e : wire().events) {
    samples += e.kind == LineEvent::sample;
    rising += e.kind == LineEvent::clock && e.level;
  }
  EXPECT_EQ(samples, op.received * 8);
  EXPECT_EQ(rising, 1 + (op.received + op.sent) * 8);
  EXPECT_EQ(backend.pacer_.operations_begun, 1);
  EXPECT_EQ(backend.pacer_.operations_ended, 1);
}

INSTANTIATE_TEST_SUITE_P(
    AllEight, OperationTiming,
    ::testing::Values(
        Timing{"getall",
               [](Link& l) {
                 TDeviceImage image{};
                 return l.getall(&image);
               },
               4746, 74, 0},
        Timing{"getalarm",
               [](Link& l) {
                 std::uint8_t table[LANVIK_TABLE_SIZE];
                 return l.getalarm(table);
               },
               4746, 74, 0},
        Timing{"getstate",
               [](Link& l) {
                 std::uint8_t b[4];
                 return l.getstate(&b[0], &b[1], &b[2], &b[3]);
               },
               586, 9, 0},
        Timing{"gettime",
               [](Link& l) {
                 std::uint8_t b[4];
                 return l.gettime(&b[0], &b[1], &b[2], &b[3]);
               },
               586, 9, 0},
        Timing{"setall", [](Link& l) { return l.setall(TDeviceImage{}); }, 10666, 74, 74},
        Timing{"setalarm",
               [](Link& l) {
                 const std::uint8_t table[LANVIK_TABLE_SIZE]{};
                 return l.setalarm(table);
               },
               10666, 74, 74},
        Timing{"setstate", [](Link& l) { return l.setstate(1, 0, 1, 0); }, 5466, 74, 9},
        Timing{"settime", [](Link& l) { return l.settime(3, 12, 30, 45); }, 5466, 74, 9}),
    [](const auto& info) { return info.param.name; });

// --- What each operation copies and patches -----------------------------

TEST_F(ProtocolTest, SetallForcesTheMarkerButSendsTheCallersEndMark) {
  wire().answer_bytes(valid_image());
  auto image = valid_image();
  image[LANVIK_OFS_MARKER] = 0x00;
  image[LANVIK_OFS_ENDMARK] = 0x33;
  TDeviceImage arg{};
  std::memcpy(&arg, image.data(), sizeof arg);
  link.setall(arg);

  auto expected = image;
  expected[LANVIK_OFS_MARKER] = LANVIK_MARKER;
  EXPECT_EQ(sent_after(74), expected);
}

TEST_F(ProtocolTest, SetallSendsAllSeventyFourBytesAndFailsWhenNothingAnswers) {
  TDeviceImage arg{};
  std::memcpy(&arg, valid_image().data(), sizeof arg);
  EXPECT_EQ(link.setall(arg), -1);
  EXPECT_EQ(sent_after(74), valid_image());
}

TEST_F(ProtocolTest, SetalarmSendsBackLoadsClockAndEndMarkAsRead) {
  auto answer = valid_image();
  answer[LANVIK_OFS_WEEKDAY] = 0;  // no time of the week: sent back as it came
  wire().answer_bytes(answer);
  std::array<std::uint8_t, LANVIK_TABLE_SIZE> table;
  table.fill(0x77);
  EXPECT_EQ(link.setalarm(table.data()), 0);

  auto expected = answer;
  std::copy(table.begin(), table.end(), expected.begin() + LANVIK_OFS_EVENTS);
  EXPECT_EQ(sent_after(74), expected);
}

TEST_F(ProtocolTest, SetstateAndSettimeSendTheHeadWithOnlyTheirFieldsChanged) {
  const auto answer = valid_image();
  wire().answer_bytes(answer);
  EXPECT_EQ(link.setstate(0x101, 0, -1, 7), 0);
  auto expected = std::vector<std::uint8_t>(answer.begin(), answer.begin() + 9);
  expected[1] = 0x01, expected[2] = 0x00, expected[3] = 0xFF, expected[4] = 0x07;
  EXPECT_EQ(sent_after(74), expected);

  wire().events.clear();
  wire().answer_bytes(answer);
  EXPECT_EQ(link.settime(7, 23, 59, 58), 0);
  expected = std::vector<std::uint8_t>(answer.begin(), answer.begin() + 9);
  expected[8] = 7, expected[7] = 23, expected[6] = 59, expected[5] = 58;
  EXPECT_EQ(sent_after(74), expected);
}

TEST_F(ProtocolTest, GetOperationsCopyOutWhatCameEvenWhenInvalid) {
  auto answer = valid_image();
  answer[LANVIK_OFS_ENDMARK] = 0;
  wire().answer_bytes(answer);
  TDeviceImage image{};
  EXPECT_EQ(link.getall(&image), -1);
  EXPECT_EQ(std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&image),
                                      reinterpret_cast<std::uint8_t*>(&image) + 74),
            answer);

  wire().answer_bytes(answer);
  std::array<std::uint8_t, LANVIK_TABLE_SIZE> table{};
  EXPECT_EQ(link.getalarm(table.data()), -1);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), answer.begin() + LANVIK_OFS_EVENTS));

  wire().answer_bytes(answer);
  std::uint8_t l1, l2, l3, l4;
  link.getstate(&l1, &l2, &l3, &l4);
  EXPECT_EQ((std::array{l1, l2, l3, l4}), (std::array{answer[1], answer[2], answer[3], answer[4]}));

  wire().answer_bytes(answer);
  std::uint8_t d, h, m, s;
  link.gettime(&d, &h, &m, &s);
  EXPECT_EQ((std::array{d, h, m, s}), (std::array{answer[8], answer[7], answer[6], answer[5]}));
}

// --- The clock a write of loads or events sends -------------------------

// What the operations below set the loads to, and so the loads the device
// shows before them too: only the clock differs in what goes back.
constexpr std::array<std::uint8_t, 4> kLoads = {1, 0, 1, 0};

struct CarriedClock {
  std::string name;
  std::function<std::int32_t(Link&)> run;
  std::size_t sent;  // bytes
};

void PrintTo(const CarriedClock& c, std::ostream* os) {
  *os << c.name;
}

class ClockCarried : public ProtocolTest, public ::testing::WithParamInterface<CarriedClock> {
 protected:
  // The head the operation sends after the device showed `clock` (weekday,
  // hours, minutes, seconds) at the start of the exchange.
  std::vector<int> clock_sent(std::array<std::uint8_t, 4> clock) {
    auto answer = valid_image();
    std::copy(kLoads.begin(), kLoads.end(), answer.begin() + LANVIK_OFS_LOADS);
    answer[LANVIK_OFS_WEEKDAY] = clock[0];
    answer[LANVIK_OFS_HOURS] = clock[1];
    answer[LANVIK_OFS_MINUTES] = clock[2];
    answer[LANVIK_OFS_SECONDS] = clock[3];
    wire().events.clear();
    wire().answer_bytes(answer);
    GetParam().run(link);
    const auto sent = sent_after(74);
    EXPECT_EQ(sent.size(), GetParam().sent);
    // Everything but the clock goes back as read.
    for (std::size_t i = 1; i < LANVIK_OFS_SECONDS; ++i) {
      EXPECT_EQ(sent[i], answer[i]) << "byte " << i;
    }
    return {sent[LANVIK_OFS_WEEKDAY], sent[LANVIK_OFS_HOURS], sent[LANVIK_OFS_MINUTES],
            sent[LANVIK_OFS_SECONDS]};
  }
};

// The device latched its clock at the start sequence's data fall; the head
// reaches it 5,456 ms of waits later, which is 5 s to the nearest second.
TEST_P(ClockCarried, SendsTheClockWhereTheDevicesHasRunToWhenTheHeadLands) {
  EXPECT_EQ(clock_sent({3, 10, 20, 30}), (std::vector<int>{3, 10, 20, 35}));
  EXPECT_EQ(clock_sent({7, 23, 59, 58}), (std::vector<int>{1, 0, 0, 3})) << "the week's end";
  EXPECT_EQ(clock_sent({2, 23, 59, 55}), (std::vector<int>{3, 0, 0, 0}));
  // A clock that makes no time goes back as it came.
  EXPECT_EQ(clock_sent({0, 10, 20, 30}), (std::vector<int>{0, 10, 20, 30}));
  EXPECT_EQ(clock_sent({3, 10, 60, 30}), (std::vector<int>{3, 10, 60, 30}));
  EXPECT_EQ(clock_sent({0xFF, 0xFF, 0xFF, 0xFF}), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Waits a busy machine stretched (1 ms each) count as the pacer measured
// them: 5,926 ms to the end of the receive, and the head's 716 ms after it.
TEST_P(ClockCarried, CountsTheReceiveAsItWasTimed) {
  backend.pacer_.stretch = milliseconds(1);
  EXPECT_EQ(clock_sent({5, 8, 0, 0}), (std::vector<int>{5, 8, 0, 7}));
}

INSTANTIATE_TEST_SUITE_P(
    LoadsAndEvents, ClockCarried,
    ::testing::Values(CarriedClock{"setstate", [](Link& l) { return l.setstate(1, 0, 1, 0); }, 9},
                      CarriedClock{"setalarm",
                                   [](Link& l) {
                                     std::array<std::uint8_t, LANVIK_TABLE_SIZE> table{};
                                     return l.setalarm(table.data());
                                   },
                                   74}),
    [](const auto& info) { return info.param.name; });

// --- Null pointers ----------------------------------------------------------

// Where a result would be stored, or a table read from, a null pointer is
// refused before anything reaches the line.
TEST_F(ProtocolTest, NullPointersAreRefusedBeforeAnyExchange) {
  std::uint8_t b = 0;
  const std::vector<std::pair<std::string, std::function<std::int32_t()>>> calls = {
      {"getall", [&] { return link.getall(nullptr); }},
      {"getalarm", [&] { return link.getalarm(nullptr); }},
      {"setalarm", [&] { return link.setalarm(nullptr); }},
      {"getstate 1", [&] { return link.getstate(nullptr, &b, &b, &b); }},
      {"getstate 4", [&] { return link.getstate(&b, &b, &b, nullptr); }},
      {"gettime 1", [&] { return link.gettime(nullptr, &b, &b, &b); }},
      {"gettime 3", [&] { return link.gettime(&b, &b, nullptr, &b); }},
  };
  wire().answer_bytes(valid_image());
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(call(), -1) << name;
  }
  EXPECT_TRUE(wire().events.empty());
  EXPECT_EQ(elapsed(), milliseconds(0));
  EXPECT_EQ(backend.pacer_.operations_begun, 0);
}

// --- Validity -----------------------------------------------------------

TEST_F(ProtocolTest, NothingAnsweringGivesZerosAndFailure) {
  TDeviceImage image;
  std::memset(&image, 0xAA, sizeof image);
  EXPECT_EQ(link.getall(&image), -1);
  const TDeviceImage zero{};
  EXPECT_EQ(std::memcmp(&image, &zero, sizeof image), 0);
}

TEST_F(ProtocolTest, InputHeldHighGivesFFAndFailure) {
  wire().idle_level = true;
  TDeviceImage image{};
  EXPECT_EQ(link.getall(&image), -1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&image);
  EXPECT_TRUE(std::all_of(bytes, bytes + 74, [](std::uint8_t b) { return b == 0xFF; }));
}

TEST_F(ProtocolTest, MarkerRightEndMarkWrongIsInvalid) {
  auto answer = valid_image();
  answer[LANVIK_OFS_ENDMARK] = 'Q';
  wire().answer_bytes(answer);
  TDeviceImage image{};
  EXPECT_EQ(link.getall(&image), -1);
}

TEST_F(ProtocolTest, HeadOnlyReadsAreJudgedByTheMarkerNotAStaleEndMark) {
  // A full valid read leaves the end mark in the receive buffer ...
  wire().answer_bytes(valid_image());
  TDeviceImage image{};
  ASSERT_EQ(link.getall(&image), 0);
  // ... which must not make a head with a wrong marker pass.
  std::uint8_t d, h, m, s;
  EXPECT_EQ(link.gettime(&d, &h, &m, &s), -1);
  EXPECT_EQ(link.getstate(&d, &h, &m, &s), -1);

  // And a good head passes although no end mark was ever received.
  Link fresh{backend};
  fresh.cominit(kPort);
  wire().answer_bytes(valid_image());
  EXPECT_EQ(fresh.gettime(&d, &h, &m, &s), 0);
  wire().answer_bytes(valid_image());
  EXPECT_EQ(fresh.getstate(&d, &h, &m, &s), 0);
}

// --- Ports --------------------------------------------------------------

TEST_F(ProtocolTest, CominitSetsBothLinesLowAndReportsWhetherThePortOpened) {
  EXPECT_EQ(link.cominit(kPort), 0);
  EXPECT_EQ(wire().events, (std::vector<LineEvent>{{LineEvent::clock, false, elapsed()},
                                                   {LineEvent::data, false, elapsed()}}));
  EXPECT_EQ(link.cominit(kPort + 1), -1);
  EXPECT_EQ(link.hport, nullptr);
}

TEST_F(ProtocolTest, CominitClosesAPortItStillHolds) {
  ASSERT_EQ(wire().lines_alive, 1);
  EXPECT_EQ(link.cominit(kPort), 0);
  EXPECT_EQ(wire().lines_alive, 1);
  EXPECT_EQ(link.comclose(), 0);
  EXPECT_EQ(wire().lines_alive, 0);
}

TEST_F(ProtocolTest, ComcloseFailsWhenNoPortIsOpen) {
  EXPECT_EQ(link.comclose(), 0);
  EXPECT_EQ(link.comclose(), -1);
  Link never_opened{backend};
  EXPECT_EQ(never_opened.comclose(), -1);
}

TEST_F(ProtocolTest, OperationsWithNoPortFailAtOnce) {
  link.comclose();
  const auto before = elapsed();
  TDeviceImage image;
  std::memset(&image, 0xAA, sizeof image);
  errno = 0;
  EXPECT_EQ(link.getall(&image), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(image.marker, 0) << "nothing answered: all zero, as ever";
  errno = 0;
  EXPECT_EQ(link.setall(image), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(link.setstate(1, 1, 1, 1), -1);
  std::uint8_t b;
  EXPECT_EQ(link.gettime(&b, &b, &b, &b), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(link.comclose(), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(elapsed() - before, milliseconds(0));
  EXPECT_TRUE(wire().events.empty());
  EXPECT_EQ(backend.pacer_.operations_begun, 0);
}

// --- Why an exchange failed -------------------------------------------------

std::vector<std::uint8_t> filled(std::uint8_t value) {
  return std::vector<std::uint8_t>(LANVIK_IMAGE_SIZE, value);
}

struct Why {
  std::string name;
  std::vector<std::uint8_t> answer;
  int error;
};

void PrintTo(const Why& w, std::ostream* os) {
  *os << w.name;
}

class FailureReason : public ProtocolTest, public ::testing::WithParamInterface<Why> {};

// What came back tells nothing attached (all zero) from a port without CTS
// (all ones) and from a device that answered garbled; each read says which.
TEST_P(FailureReason, EachReadSaysWhy) {
  const Why& why = GetParam();
  const std::vector<std::pair<std::string, std::function<std::int32_t()>>> reads = {
      {"getall",
       [&] {
         TDeviceImage image{};
         return link.getall(&image);
       }},
      {"getalarm",
       [&] {
         std::uint8_t table[LANVIK_TABLE_SIZE];
         return link.getalarm(table);
       }},
      {"gettime",
       [&] {
         std::uint8_t b[4];
         return link.gettime(&b[0], &b[1], &b[2], &b[3]);
       }},
  };
  for (const auto& [name, read] : reads) {
    if (name == "gettime" && why.error == EILSEQ && why.answer[0] == LANVIK_MARKER) {
      continue;  // the head is good; only the end mark is not
    }
    wire().answer_bytes(why.answer);
    errno = 0;
    EXPECT_EQ(read(), -1) << name;
    EXPECT_EQ(errno, why.error) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, FailureReason,
                         ::testing::Values(Why{"NothingAttached", filled(0x00), ENXIO},
                                           Why{"NoCts", filled(0xFF), EPROTO},
                                           Why{"WrongMarker",
                                               [] {
                                                 auto image = valid_image();
                                                 image[0] = 0xF4;
                                                 return image;
                                               }(),
                                               EILSEQ},
                                           Why{"WrongEndMark",
                                               [] {
                                                 auto image = valid_image();
                                                 image[LANVIK_OFS_ENDMARK] = 0;
                                                 return image;
                                               }(),
                                               EILSEQ}),
                         [](const auto& info) { return info.param.name; });

// The waits of a receive: five of the start sequence, then two a bit.
constexpr std::size_t kStartWaits = 5;
std::size_t wait_of_bit(std::size_t bit) {
  return kStartWaits + 2 * bit;
}

// A set operation whose read was not valid sends nothing: the reply would be
// built from what the device did not give.
TEST_F(ProtocolTest, SetOperationsSendNothingAfterABadRead) {
  const std::vector<std::pair<std::string, std::function<std::int32_t()>>> writes = {
      {"setalarm",
       [&] {
         const std::uint8_t table[LANVIK_TABLE_SIZE]{};
         return link.setalarm(table);
       }},
      {"setstate", [&] { return link.setstate(1, 0, 1, 1); }},
      {"settime", [&] { return link.settime(3, 12, 30, 45); }},
  };
  for (const auto& answer : {filled(0x00), filled(0xFF), std::vector<std::uint8_t>(9, 0xF5)}) {
    for (const auto& [name, write] : writes) {
      wire().events.clear();
      wire().answer_bytes(answer);
      const auto before = elapsed();
      EXPECT_EQ(write(), -1) << name;
      EXPECT_TRUE(sent_after(74).empty()) << name;
      // The read, a marker that did not come waited for once, nothing more.
      EXPECT_GE(elapsed() - before, milliseconds(4746)) << name;
      EXPECT_LE(elapsed() - before, milliseconds(4746) + StatusAge::kLongestHold) << name;
    }
  }
}

// The caller's image is the caller's own: setall sends it after an invalid
// read as ever, and says why the read failed.
TEST_F(ProtocolTest, SetallSendsTheCallersImageAfterAnInvalidRead) {
  wire().idle_level = true;
  TDeviceImage arg{};
  std::memcpy(&arg, valid_image().data(), sizeof arg);
  errno = 0;
  EXPECT_EQ(link.setall(arg), -1);
  EXPECT_EQ(errno, EPROTO);
  EXPECT_EQ(sent_after(74), valid_image());
}

struct Stall {
  std::string name;
  std::size_t at_wait;
};

void PrintTo(const Stall& s, std::ostream* os) {
  *os << s.name;
}

class Stalled : public ProtocolTest, public ::testing::WithParamInterface<Stall> {};

// A machine that held the library up past the device's limit: the line stops
// at once, nothing more is clocked, and the operation fails with ETIMEDOUT
// however good the bits before were; a head read that stalled is never
// valid.
TEST_P(Stalled, StopsAtOnceAndSaysSo) {
  const std::vector<std::pair<std::string, std::function<std::int32_t()>>> calls = {
      {"gettime",
       [&] {
         std::uint8_t b[4];
         return link.gettime(&b[0], &b[1], &b[2], &b[3]);
       }},
      {"getall",
       [&] {
         TDeviceImage image{};
         return link.getall(&image);
       }},
      {"setall", [&] { return link.setall(TDeviceImage{}); }},
      {"settime", [&] { return link.settime(3, 12, 30, 45); }},
      {"setstate", [&] { return link.setstate(1, 1, 1, 1); }},
  };
  for (const auto& [name, call] : calls) {
    const std::size_t bits = name == "gettime"         ? 9 * 8
                             : name.starts_with("get") ? 74 * 8
                                                       : SIZE_MAX;
    if (GetParam().at_wait >= wait_of_bit(bits)) {
      continue;
    }
    wire().events.clear();
    wire().answer_bytes(valid_image());
    backend.pacer_.waits.clear();
    backend.pacer_.stall_at_wait = GetParam().at_wait;
    backend.pacer_.stall = milliseconds(150);
    backend.pacer_.stall_ended.reset();
    errno = 0;
    EXPECT_EQ(call(), -1) << name;
    EXPECT_EQ(errno, ETIMEDOUT) << name;
    // Nothing moved on the line after the stall, nor was the line read.
    ASSERT_TRUE(backend.pacer_.stall_ended) << name;
    EXPECT_LT(wire().events.back().at, *backend.pacer_.stall_ended) << name;
    if (name.starts_with("set") && GetParam().at_wait < wait_of_bit(74 * 8)) {
      EXPECT_TRUE(sent_after(74).empty()) << name << " sent after a stalled read";
    }
  }
  backend.pacer_.stall_at_wait = SIZE_MAX;
}

INSTANTIATE_TEST_SUITE_P(Where, Stalled,
                         ::testing::Values(Stall{"InTheStartSequence", 2},
                                           Stall{"BeforeTheFirstBit", 4},
                                           Stall{"InTheMarker", wait_of_bit(3)},
                                           Stall{"InTheHead", wait_of_bit(40)},
                                           Stall{"AtTheHeadsLastBit", wait_of_bit(71)},
                                           Stall{"AfterTheHead", wait_of_bit(200)},
                                           Stall{"InTheSend", wait_of_bit(74 * 8) + 30}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ProtocolTest, AVanishedPortStopsTheExchangeWithEIO) {
  wire().answer_bytes(valid_image());
  wire().gone_after = 100;
  TDeviceImage image{};
  errno = 0;
  EXPECT_EQ(link.getall(&image), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_LT(wire().events.size(), 101u) << "nothing more is tried once a call failed";
  wire().gone_after = 2 + 7 + 74 * 8 * 3 + 5;  // into the send
  EXPECT_EQ(link.setall(image), -1);
  EXPECT_EQ(errno, EIO);
}

// One call at a time: a call that comes while another runs (here from the
// line, in the middle of a receive) is refused at once and touches nothing;
// the running one goes on as if it had not come.
TEST_F(ProtocolTest, ACallDuringAnotherIsRefusedWithEBUSY) {
  std::vector<std::pair<std::int32_t, int>> refused;
  std::size_t samples = 0;
  wire().on_sample = [&] {
    if (++samples != 20) {
      return;
    }
    std::uint8_t b[4];
    errno = 0;
    refused.emplace_back(link.gettime(&b[0], &b[1], &b[2], &b[3]), errno);
    refused.emplace_back(link.comclose(), errno);
    refused.emplace_back(link.cominit(kPort), errno);
    refused.emplace_back(link.setstate(0, 0, 0, 0), errno);
  };
  wire().answer_bytes(valid_image());
  TDeviceImage image{};
  EXPECT_EQ(link.getall(&image), 0);
  EXPECT_EQ(refused, (std::vector<std::pair<std::int32_t, int>>(4, {-1, EBUSY})));
  EXPECT_EQ(wire().lines_alive, 1) << "the port in use was neither closed nor opened again";
  EXPECT_EQ(std::memcmp(&image, valid_image().data(), sizeof image), 0);
  wire().on_sample = nullptr;
  EXPECT_EQ(link.comclose(), 0) << "the library is free again";
}

}  // namespace
}  // namespace lanvik
