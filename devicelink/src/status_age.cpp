/*
 * Stretches an age by half, or by kLeastMargin if larger, capped at kLongestHold.
 */
#include "lanvik/internal/status_age.h"

#include <algorithm>

namespace lanvik {

StatusAge::Milliseconds StatusAge::hold() const {
  if (missed_ || age_ == Milliseconds{0}) {
    return Milliseconds{0};
  }
  return std::min(kLongestHold, age_ + std::max(kLeastMargin, age_ / 2));
}

}  // namespace lanvik
