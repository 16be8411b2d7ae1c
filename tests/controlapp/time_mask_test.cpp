/*
 * Checks that loose time text is laid into a fixed eight-character mask, and that only a fully
 * filled mask holding a real time of day counts as complete.
 */
#include <gtest/gtest.h>

#include "time_mask.h"

namespace {

struct MaskCase {
  const char* name;
  const char16_t* cell;
  const char16_t* mask;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaskCase.
void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << c.name;
}

class LaidIntoMask : public testing::TestWithParam<MaskCase> {};

TEST_P(LaidIntoMask, FieldsAlignRight) {
  EXPECT_EQ(timer::LayIntoTimeMask(QString::fromUtf16(GetParam().cell)),
            QString::fromUtf16(GetParam().mask));
}

// A field keeps its last two digits and is padded on the left: 123:4:5 becomes 23: 4: 5.
INSTANTIATE_TEST_SUITE_P(Cells, LaidIntoMask,
                         testing::Values(MaskCase{"Empty", u"", u"  :  :  "},
                                         MaskCase{"Read", u"7:5:0", u" 7: 5: 0"},
                                         MaskCase{"TwoDigits", u"12:34:56", u"12:34:56"},
                                         MaskCase{"LongField", u"123:4:5", u"23: 4: 5"},
                                         MaskCase{"AlreadyLaid", u" 7: 5: 0", u" 7: 5: 0"},
                                         MaskCase{"BlankMask", u"  :  :  ", u"  :  :  "},
                                         MaskCase{"HoursOnly", u"9", u" 9:  :  "},
                                         MaskCase{"PartlyFilled", u"1 :  :  ", u" 1:  :  "}),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                           // Test names must be unique, with no spaces or punctuation.
                           return std::string(info.param.name);
                         });

TEST(TimeMaskComplete, NeedsADigitInEveryPlaceAndATimeOfDay) {
  for (const char* text : {"12:34:56", "00:00:00", "23:59:59"}) {
    EXPECT_TRUE(timer::TimeMaskComplete(QString::fromLatin1(text))) << text;
  }
  // The first four lack a digit or colon somewhere; the rest are fully filled but exceed 23 hours,
  // 59 minutes or 59 seconds.
  for (const char* text : {" 7: 5: 0", "12:34:5 ", "  :  :  ", "1234:56", "24:00:00", "23:60:00",
                           "23:59:60", "25:61:61", "99:99:99"}) {
    EXPECT_FALSE(timer::TimeMaskComplete(QString::fromLatin1(text))) << text;
  }
}

}  // namespace
