#include "model/device_image.h"

namespace model {

std::uint8_t DeviceWeekday(const QDate& date) {
  // Qt counts Monday 1 ... Sunday 7, which is the device's order.
  return static_cast<std::uint8_t>(date.dayOfWeek());
}

}  // namespace model
