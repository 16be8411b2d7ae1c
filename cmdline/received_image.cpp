/*
 * Keeps a received image untouched beside a copy that the read rules work on, and formats event
 * times.
 */
#include "received_image.h"

#include <cstdio>

namespace timerctl {

ReceivedImage ApplyReadRules(const TDeviceImage& received) {
  ReceivedImage result;
  result.received = received;
  result.shown = received;
  timer::EventTable stage{};
  result.view = timer::ApplyImage(result.shown, stage, result.model);
  return result;
}

std::string EventTimeText(const TDeviceImage& image, int index) {
  const std::uint8_t* event = image.events[index];
  // A byte is at most 255, so "255:255:255" with its terminator still fits.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int{event[LANVIK_EV_HOURS]},
                int{event[LANVIK_EV_MINUTES]}, int{event[LANVIK_EV_SECONDS]});
  return text;
}

}  // namespace timerctl
