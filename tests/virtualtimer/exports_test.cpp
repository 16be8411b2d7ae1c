// The ten exports of the virtual-clock build against the virtual timer: what
// the device ends up holding, what the caller gets, and what each fault of
// the device makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "friday_events.h"
#include "lanvik.h"
#include "lanvik/internal/status_age.h"
#include "support/device_image.h"
#include "virtualtimer/harness.h"

namespace virtualtimer {
namespace {

using std::chrono::milliseconds;

using namespace support::offsets;

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    // A Tuesday: the Friday events do not fire.
    held = new_device_image(2, 12, 0, 0);
    held[kLoads + 0] = 1;
    held[kLoads + 2] = 7;
    fill_friday_events(held, 0);
    set_device_image(1, held);
    ASSERT_EQ(cominit(1), 0);

    written = new_device_image(3, 10, 0, 0);
    written[0] = 0x12;  // the library sends 0xF5 whatever the caller gives
    written[kLoads + 1] = 1;
    written[kLoads + 3] = 1;
    fill_friday_events(written, 3);
    written[kEndMark] = 0x33;
  }
  void TearDown() override { reset(); }

  Image held{};
  Image written{};
};

TEST_F(Exports, SetallThenGetallReturnsWhatWasWritten) {
  ASSERT_EQ(setall(support::ToDeviceImage(written)), 0);
  TDeviceImage read{};
  ASSERT_EQ(getall(&read), 0);

  Image expected = written;
  expected[0] = LANVIK_MARKER;
  expected[kEndMark] = LANVIK_ENDMARK;  // the device keeps its own
  // The clock came in with the head; the 65 bytes after it and the start of
  // the read took five seconds more.
  expected[kSeconds] = 5;
  EXPECT_EQ(support::ToHarnessImage(read), expected);
  EXPECT_EQ(elapsed(), milliseconds(10'666 + 4'746));
}

// A host held up half-way through the send (a busy machine): the device gives
// the exchange up after its gap, keeping the head it took and its old events,
// and setall says the write did not land.
TEST_F(Exports, AHostStalledMidSendLeavesTheHeadWithTheOldEvents) {
  stall_host(milliseconds(8000), milliseconds(500));
  errno = 0;
  ASSERT_EQ(setall(support::ToDeviceImage(written)), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  const Image device = device_image(1);
  EXPECT_EQ(device[kLoads + 1], 1);
  EXPECT_EQ(device[kHours], 10);
  EXPECT_TRUE(
      std::equal(device.begin() + kEvents, device.begin() + kEndMark, held.begin() + kEvents));
}

TEST_F(Exports, GettersDeliverTheDevicesFields) {
  std::uint8_t loads[4] = {9, 9, 9, 9};
  EXPECT_EQ(getstate(&loads[0], &loads[1], &loads[2], &loads[3]), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(loads, loads + 4), (std::vector<std::uint8_t>{1, 0, 7, 0}));

  std::uint8_t weekday = 0, hours = 0, minutes = 0, seconds = 0;
  EXPECT_EQ(gettime(&weekday, &hours, &minutes, &seconds), 0);
  EXPECT_EQ((std::vector<int>{weekday, hours, minutes, seconds}), (std::vector<int>{2, 12, 0, 0}));

  std::uint8_t table[LANVIK_TABLE_SIZE] = {};
  EXPECT_EQ(getalarm(table), 0);
  EXPECT_EQ(0, std::memcmp(table, held.data() + kEvents, sizeof table));
}

struct FieldCase {
  std::string name;
  friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
  std::function<std::int32_t(const Image& written)> operation;
  // What the device holds afterwards, from what it held before.
  std::function<Image(Image held, const Image& written)> expected;
};

class ExportsSetter : public Exports, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ExportsSetter, ChangesOnlyItsFields) {
  ASSERT_EQ(GetParam().operation(written), 0);
  EXPECT_EQ(device_image(1), GetParam().expected(held, written));
  EXPECT_FALSE(timing_violated());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ExportsSetter,
    ::testing::Values(
        FieldCase{"Setstate", [](const Image&) { return lanvik_setstate(0, 1, 0x100, 0x1FF); },
                  [](Image held, const Image&) {
                    // Low bytes only; the clock goes on where the
                    // device's had run to when the head landed, 5.46 s in.
                    held[kSeconds] = 5;
                    held[kLoads + 0] = 0;
                    held[kLoads + 1] = 1;
                    held[kLoads + 2] = 0;
                    held[kLoads + 3] = 0xFF;
                    return held;
                  }},
        FieldCase{"Settime", [](const Image&) { return settime(7, 23, 59, 0x13A); },
                  [](Image held, const Image&) {
                    held[kWeekday] = 7;
                    held[kHours] = 23;
                    held[kMinutes] = 59;
                    held[kSeconds] = 0x3A;
                    return held;
                  }},
        FieldCase{"Setalarm",
                  [](const Image& written) { return setalarm(written.data() + kEvents); },
                  [](Image held, const Image& written) {
                    std::copy(written.begin() + kEvents, written.begin() + kEndMark,
                              held.begin() + kEvents);
                    // The clock came in with the head, carried on to 5 s,
                    // and ran 5.2 s more until the end of the table.
                    held[kSeconds] = 10;
                    return held;
                  }}),
    [](const auto& info) { return info.param.name; });

// A write of loads or events leaves the device's clock where it would have
// run to without the write, within the second the device restarts when it
// takes a clock: in mid-week and across the week's end.
TEST_F(Exports, LoadsAndEventsWrittenLeaveTheClockRunning) {
  struct Write {
    const char* name;
    std::function<std::int32_t()> run;
  };
  const std::uint8_t table[LANVIK_TABLE_SIZE] = {};
  const std::vector<Write> writes = {
      {"setstate", [] { return lanvik_setstate(1, 1, 0, 0); }},
      {"setalarm", [&] { return setalarm(table); }},
  };
  const std::vector<std::array<int, 4>> clocks = {{3, 10, 20, 30}, {7, 23, 59, 57}};
  constexpr int kWeek = 7 * 24 * 3600;
  for (const Write& write : writes) {
    for (const auto& [weekday, hours, minutes, seconds] : clocks) {
      set_device_image(1, new_device_image(weekday, hours, minutes, seconds));
      // Part of a second into the device's second, as a caller meets it.
      advance(milliseconds(700));
      const auto set_at = elapsed() - milliseconds(700);
      ASSERT_EQ(write.run(), 0) << write.name;
      const auto ran = std::chrono::duration_cast<std::chrono::seconds>(elapsed() - set_at);
      const int expected = ((weekday - 1) * 86400 + hours * 3600 + minutes * 60 + seconds +
                            static_cast<int>(ran.count())) %
                           kWeek;
      const Image device = device_image(1);
      const int shows = (device[kWeekday] - 1) * 86400 + device[kHours] * 3600 +
                        device[kMinutes] * 60 + device[kSeconds];
      int apart = (shows - expected + kWeek) % kWeek;
      apart = apart > kWeek / 2 ? apart - kWeek : apart;
      EXPECT_LE(std::abs(apart), 1) << write.name << " from weekday " << weekday << " " << hours
                                    << ":" << minutes << ":" << seconds;
    }
  }
}

// Each fault against a read of everything, a read of the head and a write.
struct FaultCase {
  std::string name;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
  Fault fault;
  int bit_position;
  std::int32_t getall_result;
  int getall_errno;  // after -1
  std::function<Image(Image held)> getall_image;
  std::int32_t getstate_result;
  std::int32_t setall_result;
  int setall_errno;
  bool device_takes_write;
  // A vanished port ends each exchange at the call that failed.
  bool stops_early = false;
};

Image as_held(Image held) {
  return held;
}

Image with_byte(Image image, std::size_t offset, std::uint8_t value) {
  image[offset] = value;
  return image;
}

Image flip(Image image, int bit) {
  image[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
  return image;
}

Image cut_at(Image image, int bit) {
  for (int b = bit; b < 74 * 8; ++b) {
    image[static_cast<std::size_t>(b / 8)] &= static_cast<std::uint8_t>(~(0x80 >> b % 8));
  }
  return image;
}

class ExportsFault : public Exports, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ExportsFault, FailsWhereTheImageIsBad) {
  const FaultCase& c = GetParam();
  set_fault(1, c.fault, c.bit_position);

  TDeviceImage read{};
  errno = 0;
  EXPECT_EQ(getall(&read), c.getall_result);
  EXPECT_EQ(errno, c.getall_result == 0 ? 0 : c.getall_errno);
  EXPECT_EQ(support::ToHarnessImage(read), c.getall_image(held));
  // A marker that does not come is waited for, within what the device
  // allows, once in each exchange.
  constexpr auto kMarkerWait = lanvik::StatusAge::kLongestHold;
  if (!c.stops_early) {
    EXPECT_GE(elapsed(), milliseconds(4'746));
    EXPECT_LE(elapsed(), milliseconds(4'746) + kMarkerWait);
  }

  std::uint8_t loads[4];
  EXPECT_EQ(getstate(&loads[0], &loads[1], &loads[2], &loads[3]), c.getstate_result);

  errno = 0;
  EXPECT_EQ(setall(support::ToDeviceImage(written)), c.setall_result);
  EXPECT_EQ(errno, c.setall_result == 0 ? 0 : c.setall_errno);
  const Image after = device_image(1);
  const bool took =
      std::equal(after.begin() + kLoads, after.begin() + kSeconds, written.begin() + kLoads) &&
      std::equal(after.begin() + kEvents, after.begin() + kEndMark, written.begin() + kEvents);
  EXPECT_EQ(took, c.device_takes_write);
  // Every operation took its fixed waits, fault or not: nothing hung and
  // nothing was cut short but by a port that went away.
  if (!c.stops_early) {
    EXPECT_GE(elapsed(), milliseconds(4'746 + 586 + 10'666));
    EXPECT_LE(elapsed(), milliseconds(4'746 + 586 + 10'666) + 3 * kMarkerWait);
  }
}

constexpr int kMarkerBit = 0;
constexpr int kSecondsLowBit = 5 * 8 + 7;
constexpr int kEndMarkLowBit = 73 * 8 + 7;
constexpr int kWriteBit = 74 * 8;

INSTANTIATE_TEST_SUITE_P(
    Faults, ExportsFault,
    ::testing::Values(
        FaultCase{"None", Fault::none, 0, 0, 0, as_held, 0, 0, 0, true},
        FaultCase{"NothingAttached", Fault::nothing_attached, 0, -1, ENXIO,
                  [](Image) { return Image{}; }, -1, -1, ENXIO, false},
        // The caller's image goes out after a read that failed, as it always
        // has; only a stall or a vanished port stops setall.
        FaultCase{"CtsStuckHigh", Fault::cts_stuck_high, 0, -1, EPROTO,
                  [](Image) {
                    Image ones;
                    ones.fill(0xFF);
                    return ones;
                  },
                  -1, -1, EPROTO, true},
        FaultCase{"WrongEndMark", Fault::wrong_endmark, 0, -1, EILSEQ,
                  [](Image held) { return with_byte(held, kEndMark, 0x51); }, 0, -1, EILSEQ, true},
        FaultCase{"WrongMarker", Fault::wrong_marker, 0, -1, EILSEQ,
                  [](Image held) { return with_byte(held, 0, 0xF4); }, -1, -1, EILSEQ, true},
        FaultCase{"FlippedMarkerBit", Fault::flipped_bit, kMarkerBit, -1, EILSEQ,
                  [](Image held) { return flip(held, kMarkerBit); }, -1, -1, EILSEQ, true},
        // Nothing tells a flipped clock bit from a good one.
        FaultCase{"FlippedClockBit", Fault::flipped_bit, kSecondsLowBit, 0, 0,
                  [](Image held) { return flip(held, kSecondsLowBit); }, 0, 0, 0, true},
        FaultCase{"FlippedEndMarkBit", Fault::flipped_bit, kEndMarkLowBit, -1, EILSEQ,
                  [](Image held) { return flip(held, kEndMarkLowBit); }, 0, -1, EILSEQ, true},
        FaultCase{"VanishingInTheRead", Fault::vanishing, 300, -1, EIO,
                  [](Image held) { return cut_at(held, 300); }, -1, -1, EIO, false, true},
        // Only two bytes of the write reached the device: it says so.
        FaultCase{"VanishingInTheWrite", Fault::vanishing, kWriteBit + 16, 0, 0, as_held, 0, -1,
                  EIO, false, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(Exports, VanishedPortStaysAwayUntilPluggedIn) {
  set_fault(1, Fault::vanishing, 100);
  TDeviceImage read{};
  EXPECT_EQ(getall(&read), -1);
  EXPECT_EQ(cominit(1), -1);
  EXPECT_EQ(getall(&read), -1);

  set_fault(1, Fault::none);
  ASSERT_EQ(cominit(1), 0);
  EXPECT_EQ(getall(&read), 0);
  EXPECT_EQ(0, std::memcmp(read.events, held.data() + kEvents, LANVIK_TABLE_SIZE));
}

TEST_F(Exports, FaultLastsUntilCleared) {
  set_fault(1, Fault::wrong_marker);
  TDeviceImage read{};
  EXPECT_EQ(getall(&read), -1);
  EXPECT_EQ(getall(&read), -1);
  set_fault(1, Fault::none);
  EXPECT_EQ(getall(&read), 0);
}

struct PortCase {
  std::string name;
  friend void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }
  int port;
  std::int32_t cominit_result;
  std::int32_t getall_result;
};

class ExportsPort : public ::testing::TestWithParam<PortCase> {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
};

TEST_P(ExportsPort, OpensAsWired) {
  const PortCase& c = GetParam();
  EXPECT_EQ(cominit(c.port), c.cominit_result);
  TDeviceImage read;
  std::memset(&read, 0xAA, sizeof read);
  EXPECT_EQ(getall(&read), c.getall_result);
  if (c.getall_result != 0) {
    EXPECT_EQ(support::ToHarnessImage(read), Image{}) << "nothing answers: all zero";
  }
  EXPECT_EQ(comclose(), c.cominit_result);
  EXPECT_EQ(comclose(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ExportsPort,
    ::testing::Values(PortCase{"Com1HasTheDevice", 1, 0, 0}, PortCase{"Com2Empty", 2, 0, -1},
                      PortCase{"Com4Empty", 4, 0, -1}, PortCase{"Zero", 0, -1, -1},
                      PortCase{"Negative", -3, -1, -1}, PortCase{"Com5", 5, -1, -1}),
    [](const auto& info) { return info.param.name; });

TEST(ExportsAtLoad, Com1HoldsANewDeviceOnTheComputersClock) {
  reset();
  const Image image = device_image(1);
  EXPECT_EQ(image[0], LANVIK_MARKER);
  EXPECT_EQ(image[kEndMark], LANVIK_ENDMARK);
  EXPECT_EQ(std::count(image.begin() + kLoads, image.begin() + kSeconds, 0), 4);
  EXPECT_EQ(std::count(image.begin() + kEvents, image.begin() + kEndMark, 0xFF), 64);
  EXPECT_GE(image[kWeekday], 1);
  EXPECT_LE(image[kWeekday], 7);
  EXPECT_LT(image[kHours], 24);
  EXPECT_EQ(device_image(2), Image{});
}

TEST_F(Exports, EngineKeepsEveryTiming) {
  TDeviceImage image{};
  std::uint8_t table[LANVIK_TABLE_SIZE] = {};
  std::uint8_t a, b, c, d;
  EXPECT_EQ(getall(&image), 0);
  EXPECT_EQ(setall(image), 0);
  EXPECT_EQ(getalarm(table), 0);
  EXPECT_EQ(setalarm(table), 0);
  EXPECT_EQ(getstate(&a, &b, &c, &d), 0);
  EXPECT_EQ(lanvik_setstate(a, b, c, d), 0);
  EXPECT_EQ(gettime(&a, &b, &c, &d), 0);
  EXPECT_EQ(settime(a, b, c, d), 0);

  EXPECT_TRUE(violations(1).empty());
  EXPECT_FALSE(timing_violated());
  EXPECT_EQ(elapsed(), milliseconds(2 * (4'746 + 10'666 + 586 + 5'466)));
}

TEST_F(Exports, HarnessWatchesAnExchangeFromAnotherThread) {
  std::atomic<bool> done = false;
  std::int32_t result = 1;
  std::thread worker([&] {
    result = setall(support::ToDeviceImage(written));
    done = true;
  });
  // What a test of the program does while its worker thread writes.
  while (!done) {
    device_image(1);
    elapsed();
    timing_violated();
  }
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(device_image(1)[kLoads + 3], 1);
}

TEST_F(Exports, EventSwitchesLoad2AtItsSecond) {
  Image image = new_device_image(4, 12, 0, 0);
  const std::uint8_t load2_on_every_day[4] = {1 << 6 | 1 << 5 | 8, 12, 0, 5};
  std::copy(std::begin(load2_on_every_day), std::end(load2_on_every_day),
            image.begin() + kEvents + 4 * 7);
  set_device_image(1, image);

  advance(milliseconds(4'999));
  EXPECT_EQ(device_image(1)[kLoads + 1], 0);
  advance(milliseconds(1));
  EXPECT_EQ(device_image(1)[kLoads + 1], 1);

  std::uint8_t loads[4];
  ASSERT_EQ(getstate(&loads[0], &loads[1], &loads[2], &loads[3]), 0);
  EXPECT_EQ(loads[1], 1);
}

}  // namespace
}  // namespace virtualtimer
