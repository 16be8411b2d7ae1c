/*
 * Runs time texts through the parser and compares the result with the expected hours, minutes and
 * seconds, or with no value where the text must be refused. Each table row becomes one test.
 * Spaces around numbers and left-out trailing fields are accepted, while a blank field after a
 * colon, a number out of range or a stray character fails the whole text.
 */
#include <gtest/gtest.h>

#include "model/time_rule.h"

namespace {

struct TimeCase {
  const char* name;
  const char16_t* text;
  // nullopt means the text must be refused; fields left out count as 0, so "9" expects {9, 0, 0}.
  std::optional<std::array<int, 3>> time;  // hours, minutes, seconds
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeRule : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeRule, ParsesOrFails) {
  const TimeCase& c = GetParam();
  const std::optional<model::TimeOfDay> time = model::ParseTimeText(QStringView(c.text));
  // A mismatch ends the test here, so below *c.time is read only when it holds a value.
  ASSERT_EQ(time.has_value(), c.time.has_value());
  if (time) {
    EXPECT_EQ(time->hours, (*c.time)[0]);
    EXPECT_EQ(time->minutes, (*c.time)[1]);
    EXPECT_EQ(time->seconds, (*c.time)[2]);
  }
}

constexpr std::array<int, 3> T(int h, int m, int s) {
  return {h, m, s};
}

// The row names become test names, so GoogleTest needs them unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeRule,
    testing::Values(
        // What a read puts in a cell, and what the editor leaves there.
        TimeCase{"ReadUnpadded", u"7:5:0", T(7, 5, 0)},
        TimeCase{"EditorTwoDigits", u"12:34:56", T(12, 34, 56)},
        TimeCase{"EditorPadded", u" 7: 5: 0", T(7, 5, 0)},
        TimeCase{"Midnight", u"0:0:0", T(0, 0, 0)},
        TimeCase{"LastSecond", u"23:59:59", T(23, 59, 59)}, TimeCase{"HoursOnly", u"9", T(9, 0, 0)},
        TimeCase{"NoSeconds", u"9:30", T(9, 30, 0)},
        TimeCase{"BlanksEverywhere", u"  9 : 30 :  5  ", T(9, 30, 5)},
        TimeCase{"LeadingZeros", u"007:05:00", T(7, 5, 0)}, TimeCase{"Empty", u"", std::nullopt},
        TimeCase{"BlankMask", u"  :  :  ", std::nullopt},
        TimeCase{"PartlyFilledMask", u"1 :  :  ", std::nullopt},
        TimeCase{"OnlyBlanks", u"   ", std::nullopt},
        TimeCase{"Hours24", u"24:00:00", std::nullopt},
        TimeCase{"Minutes60", u"12:60:00", std::nullopt},
        TimeCase{"Seconds60", u"12:00:60", std::nullopt},
        TimeCase{"AllNines", u"99:99:99", std::nullopt},
        TimeCase{"TrailingColon", u"12:", std::nullopt},
        TimeCase{"TrailingSecondColon", u"12:30:", std::nullopt},
        TimeCase{"FourFields", u"1:2:3:4", std::nullopt},
        TimeCase{"BlankBetweenNumbers", u"7 5", std::nullopt},
        TimeCase{"Letters", u"7:5:0x", std::nullopt},
        TimeCase{"Designator", u"7:05 PM", std::nullopt}, TimeCase{"Sign", u"-1:00", std::nullopt},
        TimeCase{"Tab", u"\t7:05", std::nullopt},
        TimeCase{"OtherDigits", u"\u0667:05", std::nullopt},
        TimeCase{"HugeNumber", u"99999999999999999999:00", std::nullopt}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

}  // namespace
