#pragma once

// An image a read received, seen by the program's read rules: erased 0xFF
// bytes of the events as 0, load, action and day taken apart, day codes 9-15
// kept.

#include <string>

#include "lanvik.h"
#include "timer/device_image.h"
#include "timer/event_table.h"

namespace timerctl {

struct ReceivedImage {
  TDeviceImage received{};  // as it came from the device
  TDeviceImage shown{};     // the same with the events' 0xFF bytes as 0
  timer::EventTableModel model;
  timer::ReceivedView view;
};

ReceivedImage ApplyReadRules(const TDeviceImage& received);

// Event `index` (0-15) of `image` as "HH:MM:SS".
std::string EventTimeText(const TDeviceImage& image, int index);

}  // namespace timerctl
