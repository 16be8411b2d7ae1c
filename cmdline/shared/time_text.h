#pragma once

// A time as timerctl prints it everywhere: "07:05:00", two digits a field.

#include <string>

namespace timerctl::shared {

// A field that holds more than two digits, as an event's time bytes may
// ("255:00:07"), prints in full.
std::string TimeText(int hours, int minutes, int seconds);

}  // namespace timerctl::shared
