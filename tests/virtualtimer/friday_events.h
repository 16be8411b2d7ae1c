#pragma once

// Sixteen events, all on Fridays, varied by `seed`: on a device whose clock
// shows another day, nothing fires while a test runs.
#include "support/device_image.h"
#include "virtualtimer/device_types.h"

namespace virtualtimer {

inline void fill_friday_events(Image& image, int seed) {
  for (int e = 0; e < 16; ++e) {
    std::uint8_t* record = image.data() + support::offsets::kEvents + 4 * e;
    record[0] = static_cast<std::uint8_t>((e + seed) % 4 << 6 | (e % 2) << 5 | 5);
    record[1] = static_cast<std::uint8_t>((e * 5 + seed) % 24);
    record[2] = static_cast<std::uint8_t>((e * 7 + seed) % 60);
    record[3] = static_cast<std::uint8_t>((e * 11 + seed) % 60);
  }
}

}  // namespace virtualtimer
