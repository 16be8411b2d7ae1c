#pragma once

// The device image in the tests: as the library's TDeviceImage and as the
// plain 74 bytes the virtual timer holds, with the fields' offsets from
// lanvik.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lanvik.h"

namespace support {

using ImageBytes = std::array<std::uint8_t, LANVIK_IMAGE_SIZE>;
static_assert(sizeof(TDeviceImage) == std::tuple_size_v<ImageBytes>);

// Offsets in the image.
namespace offsets {
inline constexpr std::size_t kLoads = LANVIK_OFS_LOADS;
inline constexpr std::size_t kSeconds = LANVIK_OFS_SECONDS;
inline constexpr std::size_t kMinutes = LANVIK_OFS_MINUTES;
inline constexpr std::size_t kHours = LANVIK_OFS_HOURS;
inline constexpr std::size_t kWeekday = LANVIK_OFS_WEEKDAY;
inline constexpr std::size_t kEvents = LANVIK_OFS_EVENTS;
inline constexpr std::size_t kEndMark = LANVIK_OFS_ENDMARK;
}  // namespace offsets

inline TDeviceImage ToDeviceImage(const ImageBytes& bytes) {
  TDeviceImage image;
  std::memcpy(&image, bytes.data(), bytes.size());
  return image;
}

inline ImageBytes ToHarnessImage(const TDeviceImage& image) {
  ImageBytes bytes;
  std::memcpy(bytes.data(), &image, bytes.size());
  return bytes;
}

}  // namespace support
