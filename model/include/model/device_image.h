#pragma once

// The device's clock as a write stamps it.

#include <QDateTime>
#include <cstdint>

#include "lanvik.h"

namespace model {

// The device's weekday: 1 Monday ... 6 Saturday, 7 Sunday.
std::uint8_t DeviceWeekday(const QDate& date);

// The image's clock from `now`: seconds, minutes, hours, weekday.
void StampClock(TDeviceImage& image, const QDateTime& now);

}  // namespace model
