#include <gtest/gtest.h>

#include "model/device_image.h"
#include "model/event_table.h"

namespace {

TEST(DeviceClock, WeekdayRunsMondayOneToSundaySeven) {
  // 4 March 2024 was a Monday.
  for (int offset = 0; offset < 7; ++offset) {
    EXPECT_EQ(model::DeviceWeekday(QDate(2024, 3, 4).addDays(offset)), offset + 1);
  }
}

TEST(DeviceClock, StampsTheClockFieldsWithSundaySeven) {
  TDeviceImage image{};
  // 10 March 2024 was a Sunday.
  model::StampClock(image, QDateTime(QDate(2024, 3, 10), QTime(21, 8, 9)));
  EXPECT_EQ(image.seconds, 9);
  EXPECT_EQ(image.minutes, 8);
  EXPECT_EQ(image.hours, 21);
  EXPECT_EQ(image.weekday, 7);
}

TEST(EventItems, ItemTextIsEmptyWhereNoItemIs) {
  EXPECT_EQ(model::ItemText(model::DayItems(), 8), QStringLiteral("любой"));
  EXPECT_EQ(model::ItemText(model::DayItems(), 9), QString());
  EXPECT_EQ(model::ItemText(model::ChanItems(), -1), QString());
  EXPECT_EQ(model::ItemText(model::StateItems(), 255), QString());
}

}  // namespace
