/*
 * Pins the weekday numbers over seven consecutive dates, and the item lookup at indexes inside and
 * outside its lists.
 */
#include <gtest/gtest.h>

#include "model/device_image.h"
#include "model/event_table.h"

namespace {

TEST(DeviceClock, WeekdayRunsMondayOneToSundaySeven) {
  // 4 March 2024 was a Monday.
  for (int offset = 0; offset < 7; ++offset) {
    // Offset 6 is Sunday 10 March, which must give 7, not 0.
    EXPECT_EQ(model::DeviceWeekday(QDate(2024, 3, 4).addDays(offset)), offset + 1);
  }
}

TEST(EventItems, ItemTextIsEmptyWhereNoItemIs) {
  EXPECT_EQ(model::ItemText(model::DayItems(), 8), QStringLiteral("любой"));
  EXPECT_EQ(model::ItemText(model::DayItems(), 9), QString());
  EXPECT_EQ(model::ItemText(model::ChanItems(), -1), QString());
  EXPECT_EQ(model::ItemText(model::StateItems(), 255), QString());
}

}  // namespace
