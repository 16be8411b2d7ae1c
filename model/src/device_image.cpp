#include "model/device_image.h"

namespace model {

std::uint8_t DeviceWeekday(const QDate& date) {
  // Qt counts Monday 1 ... Sunday 7, which is the device's order.
  return static_cast<std::uint8_t>(date.dayOfWeek());
}

void StampClock(TDeviceImage& image, const QDateTime& now) {
  const QTime time = now.time();
  image.seconds = static_cast<std::uint8_t>(time.second());
  image.minutes = static_cast<std::uint8_t>(time.minute());
  image.hours = static_cast<std::uint8_t>(time.hour());
  image.weekday = DeviceWeekday(now.date());
}

}  // namespace model
