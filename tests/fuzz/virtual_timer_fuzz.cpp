// The virtual timer fed any sequence of line changes, samples, pauses and
// faults: it never crashes, and its memory keeps its marker and end mark.

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "virtualtimer/device_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using virtualtimer::DeviceModel;
  using namespace std::chrono;
  DeviceModel::Time t{hours(1)};
  DeviceModel device(DeviceModel::new_image(7, 23, 59, 50), t);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    // Steps of half a millisecond reach every wait the protocol has.
    t += microseconds(500) * (b >> 3);
    const bool level = (b >> 2) & 1;
    switch (b & 3) {
      case 0:
        device.clock(level, t);
        break;
      case 1:
        device.data(level, t);
        break;
      case 2:
        device.cts(t);
        break;
      case 3:
        if (level && i + 1 < size) {
          const std::uint8_t fault = data[++i];
          device.set_fault(static_cast<virtualtimer::Fault>(fault % 7), fault % 700);
        } else {
          t += seconds(b);
          device.advance(t);
        }
        break;
    }
  }
  const auto& memory = device.image();
  if (memory[0] != 0xF5 || memory[73] != 0x50) {
    std::abort();
  }
  return 0;
}
