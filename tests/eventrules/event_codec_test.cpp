// The event record's codec and the week's arithmetic, which the device
// model, the window's image, timerctl's document and the write check share.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "eventrules/event_rules.h"
#include "lanvik.h"

namespace {

using eventrules::DecodeEvent;
using eventrules::EncodeEvent;
using eventrules::Record;

TEST(EventCodec, EveryByteOfARecordDecodesAndEncodesBackUnchanged) {
  for (int position = 0; position < eventrules::kRecordSize; ++position) {
    for (int value = 0; value < 256; ++value) {
      // The other bytes carry a pattern, so that a field leaking into its
      // neighbour shows.
      Record record{0xA5, 0x5A, 0x3C, 0xC3};
      record[position] = static_cast<std::uint8_t>(value);
      EXPECT_EQ(EncodeEvent(DecodeEvent(record)), record) << "byte " << position << " = " << value;
    }
  }
}

// Erased means all four bytes 0xFF: any one byte else, at any place, is a
// record like any other.
TEST(EventCodec, OnlyARecordOfFourErasedBytesIsErased) {
  EXPECT_TRUE(eventrules::IsErased(Record{0xFF, 0xFF, 0xFF, 0xFF}));
  for (int position = 0; position < eventrules::kRecordSize; ++position) {
    for (int value = 0; value < 0xFF; ++value) {
      Record record{0xFF, 0xFF, 0xFF, 0xFF};
      record[position] = static_cast<std::uint8_t>(value);
      EXPECT_FALSE(eventrules::IsErased(record)) << "byte " << position << " = " << value;
    }
  }
}

TEST(EventCodec, NamesTheFieldsOfTheFirstByte) {
  const eventrules::Event event = DecodeEvent(Record{0b1011'1001, 23, 59, 58});
  EXPECT_EQ(event.load, 2);
  EXPECT_TRUE(event.on);
  EXPECT_EQ(event.spare, 1);
  EXPECT_EQ(event.day, 9);
  EXPECT_EQ(event.hours, 23);
  EXPECT_EQ(event.minutes, 59);
  EXPECT_EQ(event.seconds, 58);
}

// What lanvik.h tells a C caller about the first byte is what the codec
// reads, for every value of it.
TEST(EventCodec, ReadsTheFirstByteAsThePublicHeaderDescribesIt) {
  for (int value = 0; value < 256; ++value) {
    const eventrules::Event event = DecodeEvent(Record{static_cast<std::uint8_t>(value), 0, 0, 0});
    EXPECT_EQ(event.load, value >> LANVIK_EV_LOAD_SHIFT) << value;
    EXPECT_EQ(event.on, (value & LANVIK_EV_ACTION_ON) != 0) << value;
    EXPECT_EQ(event.spare, (value & LANVIK_EV_SPARE) != 0 ? 1 : 0) << value;
    EXPECT_EQ(event.day, value & LANVIK_EV_DAY_MASK) << value;
  }
  EXPECT_EQ(eventrules::EncodeControl(3, 1, LANVIK_EV_EVERY_DAY),
            3 << LANVIK_EV_LOAD_SHIFT | LANVIK_EV_ACTION_ON | LANVIK_EV_EVERY_DAY);
}

TEST(EventCodec, ControlValuesPastTheirRangeSpillAsTheDeviceSumsThem) {
  struct Case {
    int load, action, day;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {3, 1, 8, 0xE8},       {0, 0, 12, 0x0C}, {0, 0, 0x1F, 0x0F},  // a day keeps its low four bits
      {255, 255, 255, 0xAF},  // editors closed with no item: 0xC0 + 0xE0 + 0x0F, kept to 8 bits
      {4, 0, 1, 0x01},        // load 4 wraps to 0
      {0, 2, 0, 0x40},        // action 2 spills into the load
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eventrules::EncodeControl(c.load, c.action, c.day), c.expected)
        << c.load << "/" << c.action << "/" << c.day;
  }
}

TEST(Week, SecondsWrapEitherWayAndComeBackAsTheClock) {
  using eventrules::kWeekSeconds;
  EXPECT_EQ(eventrules::WrapWeek(0), 0);
  EXPECT_EQ(eventrules::WrapWeek(kWeekSeconds), 0);
  EXPECT_EQ(eventrules::WrapWeek(-1), kWeekSeconds - 1);
  EXPECT_EQ(eventrules::WrapWeek(3LL * kWeekSeconds + 5), 5);
  EXPECT_EQ(eventrules::WrapWeek(-3LL * kWeekSeconds - 5), kWeekSeconds - 5);
  for (const std::int32_t second : {0, 1, 86399, 86400, kWeekSeconds - 1}) {
    EXPECT_EQ(eventrules::SecondOfWeek(eventrules::ClockAt(second)), second);
  }
  const eventrules::Clock sundayLast{7, 23, 59, 59};
  EXPECT_EQ(eventrules::ClockAt(eventrules::WrapWeek(eventrules::SecondOfWeek(sundayLast) + 1)),
            (eventrules::Clock{1, 0, 0, 0}));
}

}  // namespace
