#pragma once

// What `read` prints without --json: the device's clock, the four loads and
// the sixteen events in the window's own words, one event a line.

#include <string>

#include "lanvik.h"

namespace timerctl::readwrite {

std::string PlainTable(const TDeviceImage& received);

}  // namespace timerctl::readwrite
