#pragma once

#include <memory>

#include "lanvik/internal/line.h"

namespace lanvik {

// Opens COM `number` exclusively for its control lines; nullptr when it does
// not open (no such port, held by another process, no access).
std::unique_ptr<Line> open_com(int number, Pacer& pacer);

}  // namespace lanvik
