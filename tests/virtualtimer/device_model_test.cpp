// The device model on its own: its clock and events, and what it makes of
// the host's line changes and their timing.
#include "virtualtimer/device_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scripted_host.h"
#include "support/device_image.h"

namespace virtualtimer {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ScriptedHost;
using testing::Waits;
using Time = DeviceModel::Time;

// Tests here hand the device its time through advance(), as offsets from this fixed instant, so
// hours or weeks of device time pass without real waiting.
const Time kStart = Time{} + std::chrono::hours(1);

using namespace support::offsets;

// Weekdays run from 1 for Monday to 7 for Sunday. The fields are plain ints because some cases use
// values a real clock would not show, such as hour 30 or weekday 0.
struct Clock {
  int weekday, hours, minutes, seconds;
  bool operator==(const Clock&) const = default;
};

// The image stores the time with seconds first, then minutes, then hours, so the indices run
// backwards against the order of Clock's fields.
Clock clock_of(const Image& image) {
  return {image[kWeekday], image[7], image[6], image[kSeconds]};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Clock's namespace for
// failures to print readable times.
void PrintTo(const Clock& c, std::ostream* os) {
  *os << c.weekday << ' ' << c.hours << ':' << c.minutes << ':' << c.seconds;
}

// A record is four bytes: control, hours, minutes, seconds, the reverse of the order the clock is
// stored in. The index must be 0 to 15, since nothing checks it here: record 15 ends right before
// the end mark, and a higher one would overwrite it.
void set_event(Image& image, int index, std::uint8_t control, int hours, int minutes, int seconds) {
  std::uint8_t* record = image.data() + kEvents + 4 * index;
  record[0] = control;
  record[1] = static_cast<std::uint8_t>(hours);
  record[2] = static_cast<std::uint8_t>(minutes);
  record[3] = static_cast<std::uint8_t>(seconds);
}

// Packs the load, counted from 0, into bits 7-6, the action into bit 5 and the day code into the
// low four bits. For example control(1, true, 8) is 0x40 | 0x20 | 0x08 = 0x68. A day above 15
// would spill into bit 4 and beyond.
std::uint8_t control(int load_index, bool on, int day) {
  return static_cast<std::uint8_t>(load_index << 6 | (on ? 1 : 0) << 5 | day);
}

// Bits are numbered in the order they go over the line, high bit of byte 0 first. Bit 20 is
// therefore in byte 2 under the mask 0x80 >> 4 = 0x08. The image is taken by value, so the
// caller's copy stays as it was.
Image flip(Image image, int bit) {
  image[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
  return image;
}

// --- clock ---

struct ClockCase {
  std::string name;
  friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
  Clock from;
  int ticks;
  Clock to;
};

class DeviceClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DeviceClock, TicksAndRolls) {
  const ClockCase& c = GetParam();
  DeviceModel device(
      DeviceModel::new_image(c.from.weekday, c.from.hours, c.from.minutes, c.from.seconds), kStart);
  // One nanosecond before the last tick is due, the clock must still differ from the expected one;
  // this pins the tick to the exact end of the second.
  device.advance(kStart + seconds(c.ticks) - std::chrono::nanoseconds(1));
  if (c.ticks > 0) {
    EXPECT_NE(clock_of(device.image()), c.to) << "ticked before the second was over";
  }
  device.advance(kStart + seconds(c.ticks));
  EXPECT_EQ(clock_of(device.image()), c.to);
}

// In the Week case 604800 ticks lead back to the starting time, and one nanosecond earlier the
// clock still shows 6:07:07. Hour 30 counts on to its 59:59 and then rolls to 0 of the next day,
// so the carry tests for 23 or more, not for 23 alone.
INSTANTIATE_TEST_SUITE_P(
    Rollover, DeviceClock,
    ::testing::Values(ClockCase{"Second", {2, 12, 0, 0}, 1, {2, 12, 0, 1}},
                      ClockCase{"Minute", {2, 12, 0, 59}, 1, {2, 12, 1, 0}},
                      ClockCase{"Hour", {2, 12, 59, 59}, 1, {2, 13, 0, 0}},
                      ClockCase{"Midnight", {2, 23, 59, 59}, 1, {3, 0, 0, 0}},
                      ClockCase{"SundayToMonday", {7, 23, 59, 59}, 1, {1, 0, 0, 0}},
                      ClockCase{"Week", {5, 6, 7, 8}, 7 * 86400, {5, 6, 7, 8}},
                      ClockCase{
                          "HoursOutOfRangeRollAtTheirCarry", {3, 30, 59, 59}, 1, {4, 0, 0, 0}},
                      ClockCase{"WeekdayZeroRollsToMonday", {0, 23, 59, 59}, 1, {1, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceClockLongAbsence, OneJumpEndsAsSmallSteps) {
  // A jump of weeks takes a shortcut through the clock; the loads it ends
  // with must be those of living through every second.
  Image image = DeviceModel::new_image(1, 30, 10, 0);    // hours out of range
  set_event(image, 0, control(2, true, 3), 8, 0, 0);     // Wednesday 08:00 on
  set_event(image, 1, control(2, false, 5), 20, 0, 0);   // Friday 20:00 off
  set_event(image, 2, control(0, true, 8), 6, 30, 15);   // every day
  set_event(image, 3, control(1, true, 7), 23, 59, 59);  // Sunday, last second
  DeviceModel jumped(image, kStart);
  DeviceModel stepped(image, kStart);
  // This is 965 hours and 17 seconds. Monday 30:10:00 rolls to Tuesday 00:00:00 after 50 minutes;
  // the remaining 40 days, 4:10:17 end on Sunday at 04:10:17. By then Friday's event has switched
  // the third load off again, while the first two loads were last switched on.
  const auto absence = std::chrono::hours(24 * 40 + 5) + seconds(17);
  jumped.advance(kStart + absence);
  // Three-hour steps reach 963 hours; the call after the loop covers the last two hours and 17
  // seconds, so both devices stop at the same instant.
  for (auto t = kStart; t < kStart + absence; t += std::chrono::hours(3)) {
    stepped.advance(t);
  }
  stepped.advance(kStart + absence);
  EXPECT_EQ(jumped.image(), stepped.image());
  EXPECT_EQ(jumped.image()[kLoads + 0], 1);
  EXPECT_EQ(jumped.image()[kLoads + 1], 1);
}

// --- events ---

struct EventCase {
  std::string name;
  friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
  // The load in bits 7-6 has to agree with the load field below, or the test would watch a load
  // the event does not touch.
  std::uint8_t control;
  int weekday;  // the device's
  std::uint8_t load_before;
  std::size_t load;  // 0-3
  std::uint8_t load_after;
};

class DeviceEvents : public ::testing::TestWithParam<EventCase> {};

// The clock starts at 12:00:00 and the event is set for 12:00:05, so it is due exactly 5 s after
// kStart. The look at 20 s shows that the load then stays put. Cases that must not fire have equal
// values before and after.
TEST_P(DeviceEvents, SwitchAtTheirSecondOnly) {
  const EventCase& c = GetParam();
  Image image = DeviceModel::new_image(c.weekday, 12, 0, 0);
  image[kLoads + c.load] = c.load_before;
  set_event(image, 5, c.control, 12, 0, 5);
  DeviceModel device(image, kStart);

  device.advance(kStart + milliseconds(4999));
  EXPECT_EQ(device.image()[kLoads + c.load], c.load_before) << "switched before its second";
  device.advance(kStart + seconds(5));
  EXPECT_EQ(device.image()[kLoads + c.load], c.load_after);
  device.advance(kStart + seconds(20));
  EXPECT_EQ(device.image()[kLoads + c.load], c.load_after);
}

// The record's time matches in all of these cases, so the control byte alone decides. 0xFF reads
// as load index 3, on, day 15, and 15 names no day. In Bit4Ignored the byte is 0x38; taking bit 4
// as part of the day would give 24 and the event would not fire.
INSTANTIATE_TEST_SUITE_P(
    DayCodes, DeviceEvents,
    ::testing::Values(EventCase{"EveryDayLoad2On", control(1, true, 8), 2, 0, 1, 1},
                      EventCase{"OnItsWeekday", control(1, true, 2), 2, 0, 1, 1},
                      EventCase{"SundayIsSeven", control(3, true, 7), 7, 0, 3, 1},
                      EventCase{"NotOnAnotherDay", control(1, true, 3), 2, 0, 1, 0},
                      EventCase{"OffAction", control(3, false, 8), 4, 1, 3, 0},
                      EventCase{"Bit4Ignored",
                                static_cast<std::uint8_t>(control(0, true, 8) | 0x10), 2, 0, 0, 1},
                      EventCase{"DayZeroDisabled", control(1, true, 0), 2, 0, 1, 0},
                      EventCase{"DayNineNamesNoDay", control(1, true, 9), 2, 0, 1, 0},
                      EventCase{"ErasedRecord", 0xFF, 7, 0, 3, 0}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceEventOrder, OfTwoForOneLoadInOneSecondTheLaterRowWins) {
  for (const bool laterOn : {true, false}) {
    Image image = DeviceModel::new_image(2, 12, 0, 0);
    // The load starts opposite to the expected result, so the test also fails if neither event
    // fires.
    image[kLoads + 1] = laterOn ? 0 : 1;
    // Row 3 matches through the every-day code and row 9 through its weekday, with opposite
    // actions. With laterOn true the load goes 0, off, on and ends at 1.
    set_event(image, 3, control(1, !laterOn, 8), 12, 0, 5);
    set_event(image, 9, control(1, laterOn, 2), 12, 0, 5);
    // Another load's event between them changes nothing of load 2.
    set_event(image, 6, control(2, true, 8), 12, 0, 5);
    DeviceModel device(image, kStart);
    device.advance(kStart + seconds(5));
    EXPECT_EQ(device.image()[kLoads + 1], laterOn ? 1 : 0) << "later row switches on: " << laterOn;
    EXPECT_EQ(device.image()[kLoads + 2], 1);
  }
}

// --- exchanges and timing ---

class DeviceExchange : public ::testing::Test {
 protected:
  DeviceExchange() {
    held = DeviceModel::new_image(2, 12, 0, 0);
    held[kLoads + 2] = 1;
    // Neither event falls due during these tests, which start at 12:00:00 and last seconds. They
    // fill the first and last rows, so a read that loses or shifts either end of the table shows
    // up.
    set_event(held, 0, control(1, true, 8), 18, 0, 5);
    set_event(held, 15, control(3, false, 1), 7, 30, 0);

    written = DeviceModel::new_image(6, 9, 8, 7);
    written[kLoads + 0] = 0x55;
    written[kLoads + 1] = 0xAA;  // alternating bits: every bit is a data edge
    written[kLoads + 2] = 0x55;
    written[kLoads + 3] = 0xAA;
    for (std::size_t i = kEvents; i < kEndMark; ++i) {
      // Because 7 is odd, the 64 products stay distinct after truncation to a byte, so swapped or
      // displaced bytes cannot go unnoticed.
      written[i] = static_cast<std::uint8_t>(i * 7);
    }
    written[kEndMark] = 0x33;
  }

  // Loads and events, the rest blanked: what a full write changes besides
  // the clock, which runs on while the rest of the image comes in.
  static Image taken_fields(Image image) {
    image[0] = 0;
    std::fill(image.begin() + kSeconds, image.begin() + kEvents, std::uint8_t{0});
    image[kEndMark] = 0;
    return image;
  }

  Image held{};
  Image written{};
};

TEST_F(DeviceExchange, ProtocolTimingReadsAndWritesCleanly) {
  DeviceModel device(held, kStart);
  // Host and device must start from the same instant, since the device judges the host's line
  // changes by their times.
  ScriptedHost host(device, kStart);
  host.startframe();
  EXPECT_EQ(host.read(), held);
  host.write(written);

  EXPECT_TRUE(device.violations().empty());
  EXPECT_EQ(taken_fields(device.image()), taken_fields(written));
  EXPECT_EQ(device.image()[0], 0xF5);
  EXPECT_EQ(device.image()[kEndMark], 0x50) << "the end mark is the device's own";
  // The clock was taken with the head and ran on for the 65 bytes after it.
  EXPECT_EQ(clock_of(device.image()), (Clock{6, 9, 8, 12}));
  // The count starts at 0, and the head and the events land as two separate changes.
  EXPECT_EQ(device.revision(), 2U);
}

TEST_F(DeviceExchange, HeadAloneTakesLoadsAndClockOnly) {
  DeviceModel device(held, kStart);
  ScriptedHost host(device, kStart);
  host.startframe();
  host.read();
  host.write(written, 9);
  // This outlasts the device's 100 ms gap, which ends the exchange, yet stays below one second.
  // The clock restarted when the head was taken, so it has not ticked and can be compared exactly.
  host.wait(milliseconds(200));
  device.advance(host.now());

  Image expected = held;
  std::copy(written.begin() + kLoads, written.begin() + kEvents, expected.begin() + kLoads);
  EXPECT_EQ(device.image(), expected);
}

TEST_F(DeviceExchange, WriteWithoutMarkerIsIgnored) {
  DeviceModel device(held, kStart);
  ScriptedHost host(device, kStart);
  written[0] = 0x00;
  host.startframe();
  host.read();
  host.write(written);
  // The revision shows that nothing was taken at all; the fields are compared without the clock,
  // which kept running during the exchange.
  EXPECT_EQ(device.revision(), 0U);
  EXPECT_EQ(taken_fields(device.image()), taken_fields(held));
}

TEST_F(DeviceExchange, PartialByteIsDroppedAtTheNextStart) {
  DeviceModel device(held, kStart);
  ScriptedHost host(device, kStart);
  host.startframe();
  host.read();
  host.write(written, 8);
  // With this the device has 71 of the head's 72 bits, so not even the loads may change.
  host.send_byte(written[8], 7);  // one bit short of the head
  host.startframe();
  EXPECT_EQ(device.revision(), 0U);
  EXPECT_EQ(taken_fields(device.image()), taken_fields(held));
  // What goes out now is what the device holds at the start sequence (its
  // clock has run on meanwhile).
  const Image now_held = device.image();
  EXPECT_EQ(host.read(), now_held) << "the new start sequence began a new exchange";
}

struct GapCase {
  std::string name;
  friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
  milliseconds pause;  // on top of the clock-low wait
  bool exchange_goes_on;
  std::optional<milliseconds> gap = std::nullopt;  // the device's own unless set
};

// The parameter comes in through WithParamInterface because DeviceExchange is already a Test;
// TestWithParam would add a second Test base.
class DeviceGap : public DeviceExchange, public ::testing::WithParamInterface<GapCase> {};

TEST_P(DeviceGap, LongerThanTheGapEndsTheExchange) {
  const GapCase& c = GetParam();
  DeviceModel device(held, kStart);
  if (c.gap) {
    device.set_exchange_gap(*c.gap);
  }
  ScriptedHost host(device, kStart);
  host.startframe();
  Image read{};
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The pause falls between the third and fourth bytes and adds to the 4 ms the clock is low
    // anyway: 96 + 4 is exactly 100 ms and is still allowed, 97 + 4 is over.
    if (i == 3) {
      host.wait(c.pause);
    }
    read[i] = host.receive_byte();
  }
  Image expected{};
  // Once the device has given up, the host reads zeros, so a broken exchange leaves the first
  // three bytes and nothing after them.
  std::copy_n(held.begin(), c.exchange_goes_on ? held.size() : 3, expected.begin());
  EXPECT_EQ(read, expected);

  host.startframe();
  const Image now_held = device.image();
  EXPECT_EQ(host.read(), now_held) << "a new exchange after the gap";
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, DeviceGap,
    ::testing::Values(GapCase{"Exactly100ms", milliseconds(96), true},
                      GapCase{"Over100ms", milliseconds(97), false},
                      GapCase{"Exactly2sSetLonger", milliseconds(1996), true, milliseconds(2000)},
                      GapCase{"Over2sSetLonger", milliseconds(1997), false, milliseconds(2000)}),
    [](const auto& info) { return info.param.name; });

// One wait cut short at one bit of a read-then-write exchange.
struct ShortWaitCase {
  std::string name;
  friend void PrintTo(const ShortWaitCase& c, std::ostream* os) { *os << c.name; }
  // Bits are counted through the whole exchange: the read has 0 to 591 and the write starts at
  // 592.
  int at_bit;  // -1: the start sequence
  Waits waits;
  std::vector<Violation> expected;  // `at` not compared
  int misread_bit;                  // bit of the image the host reads wrongly, or -1
  int mistaken_bit;                 // bit of the written image the device takes wrongly, or -1
};

class DeviceShortWait : public DeviceExchange,
                        public ::testing::WithParamInterface<ShortWaitCase> {};

// A short wait must leave exactly the listed violations and spoil one bit, either in what the host
// reads or in what the device takes. The rest of both images has to come through unchanged.
TEST_P(DeviceShortWait, IsRecordedAndTakesThatBitWrongly) {
  const ShortWaitCase& c = GetParam();
  DeviceModel device(held, kStart);
  ScriptedHost host(device, kStart);
  host.shorten_at(c.at_bit, c.waits);
  host.startframe();
  const Image read = host.read();
  host.write(written);

  // This has to be an ASSERT, because the loop indexes the device's list by the expected count.
  ASSERT_EQ(device.violations().size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const Violation& got = device.violations()[i];
    EXPECT_EQ(got.check, c.expected[i].check) << i;
    EXPECT_EQ(got.edge, c.expected[i].edge) << i;
    EXPECT_EQ(got.bit, c.expected[i].bit) << i;
    EXPECT_EQ(got.shortfall, c.expected[i].shortfall) << i;
  }
  EXPECT_EQ(read, c.misread_bit < 0 ? held : flip(held, c.misread_bit));
  const Image taken = c.mistaken_bit < 0 ? written : flip(written, c.mistaken_bit);
  EXPECT_EQ(taken_fields(device.image()), taken_fields(taken));
}

constexpr int kWrite = DeviceModel::kImageBits;  // first bit of the write
constexpr milliseconds k1ms{1};

// The cases all fall short by 1 ms, so the shortfall is fixed here; the time is left empty because
// it is not compared.
Violation violation(Check check, Edge edge, int bit) {
  return Violation{check, edge, bit, k1ms, {}};
}

// A short wait is recorded at the edge that ends it, so a low wait cut at bit 20 is reported at
// the rise of bit 21. In the write the data setup also passes with the clock low: 1 ms low plus 2
// ms setup makes 3 of the 4 ms needed. That is why WriteClockLow cuts to 1 ms where ReadClockLow
// uses 3. Short start steps also leave the clock low too briefly before bit 0, which is then
// misread.
INSTANTIATE_TEST_SUITE_P(
    Waits, DeviceShortWait,
    ::testing::Values(ShortWaitCase{"ReadClockHigh",
                                    20,
                                    {.high = milliseconds(3)},
                                    {violation(Check::clock_high, Edge::clock_fall, 20)},
                                    21,
                                    -1},
                      ShortWaitCase{"ReadClockLow",
                                    20,
                                    {.low = milliseconds(3)},
                                    {violation(Check::clock_low, Edge::clock_rise, 21)},
                                    21,
                                    -1},
                      ShortWaitCase{"StartSequence",
                                    -1,
                                    {.start_step = k1ms},
                                    {violation(Check::start_step, Edge::data_rise, -1),
                                     violation(Check::start_step, Edge::data_fall, -1),
                                     violation(Check::start_step, Edge::clock_fall, -1),
                                     violation(Check::clock_low, Edge::clock_rise, 0)},
                                    0,
                                    -1},
                      ShortWaitCase{"WriteDataSetup",
                                    kWrite + 20,
                                    {.setup = k1ms},
                                    {violation(Check::data_setup, Edge::clock_rise, kWrite + 20)},
                                    -1,
                                    20},
                      ShortWaitCase{"WriteClockHigh",
                                    kWrite + 20,
                                    {.high = milliseconds(3)},
                                    {violation(Check::clock_high, Edge::clock_fall, kWrite + 20)},
                                    -1,
                                    20},
                      ShortWaitCase{"WriteClockLow",
                                    kWrite + 19,
                                    {.low = k1ms},
                                    {violation(Check::clock_low, Edge::clock_rise, kWrite + 20)},
                                    -1,
                                    20}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace virtualtimer
