#pragma once

#include <atomic>

#include "virtualtimer/pacer_virtual.h"
#include "virtualtimer/virtual_backend.h"

namespace virtualtimer {

// The virtual timers and the virtual time of the virtual-clock build; the
// library's exports and the test harness reach the same ones.
struct VirtualClock {
  VirtualPacer pacer;
  // A line call's time on an adapter passes at once.
  VirtualBackend backend{
      pacer, std::chrono::system_clock::now(),
      [this](VirtualBackend::Time until) { pacer.advance(until - pacer.now()); }};
  // Where elapsed() counts from, in the pacer's ticks.
  std::atomic<VirtualPacer::Clock::rep> origin{pacer.now().time_since_epoch().count()};
};

VirtualClock& virtual_clock();

}  // namespace virtualtimer
