#pragma once

// The device's weekday, as the clock a write stamps and a plan count it.

#include <QDate>
#include <cstdint>

namespace model {

// The device's weekday: 1 Monday ... 6 Saturday, 7 Sunday.
std::uint8_t DeviceWeekday(const QDate& date);

}  // namespace model
