/*
 * Checks item lookup by index, inside and outside the lists.
 */
#include <gtest/gtest.h>

#include "model/event_table.h"

namespace {

TEST(EventItems, ItemTextIsEmptyWhereNoItemIs) {
  EXPECT_EQ(model::ItemText(model::DayItems(), 8), QStringLiteral("любой"));
  // Qt compares null and empty strings as equal, so either passes.
  EXPECT_EQ(model::ItemText(model::DayItems(), 9), QString());
  EXPECT_EQ(model::ItemText(model::ChanItems(), -1), QString());
  EXPECT_EQ(model::ItemText(model::StateItems(), 255), QString());
}

}  // namespace
