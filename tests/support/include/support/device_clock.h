#pragma once

// How far the virtual timer's clock is from the computer's, to the
// hundredth of a second, although the device shows whole seconds: virtual
// time is let run until the device's next tick, when its clock shows
// exactly the second that began.

#include <QDateTime>
#include <chrono>
#include <functional>

#include "support/device_image.h"
#include "virtualtimer/harness.h"

namespace support {

// The computer's clock in a test: `start` when virtual time was last reset,
// running on with virtual time as the devices' clocks do.
inline QDateTime VirtualNow(const QDateTime& start) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return start.addMSecs(duration_cast<milliseconds>(virtualtimer::elapsed()).count());
}

// Seconds since Monday 0:00:00.
inline double WeekSeconds(const QDateTime& time) {
  const QTime t = time.time();
  return (time.date().dayOfWeek() - 1) * 86400.0 + t.msecsSinceStartOfDay() / 1000.0;
}

inline int DeviceWeekSeconds(const virtualtimer::Image& image) {
  using namespace offsets;
  return (image[kWeekday] - 1) * 86400 + image[kHours] * 3600 + image[kMinutes] * 60 +
         image[kSeconds];
}

// Device minus computer, in seconds, wrapped into half a week either way;
// `now` is the computer's clock on virtual time. Lets up to a second of
// virtual time pass.
inline double DeviceClockAhead(int port, const std::function<QDateTime()>& now) {
  constexpr std::chrono::milliseconds kStep{10};
  const int shown = DeviceWeekSeconds(virtualtimer::device_image(port));
  int ticked = shown;
  for (int step = 0; step < 110 && ticked == shown; ++step) {
    virtualtimer::advance(kStep);
    ticked = DeviceWeekSeconds(virtualtimer::device_image(port));
  }
  double ahead = ticked - WeekSeconds(now());
  constexpr double kWeek = 7 * 86400.0;
  while (ahead > kWeek / 2) {
    ahead -= kWeek;
  }
  while (ahead < -kWeek / 2) {
    ahead += kWeek;
  }
  return ahead;
}

}  // namespace support
