/*
 * Bundles the pacers and virtual ports, declared so that turns follows the pacers it points to.
 */
#pragma once

#include <chrono>

#include "bench_backend.h"
#include "lanvik/internal/pacer_monotonic.h"

namespace bench {

struct Engines {
  lanvik::MonotonicPacer library;
  SimplePacer simple;
  TurnPacer turns{library, simple};
  virtualtimer::VirtualBackend ports{turns, std::chrono::system_clock::now()};
};

}  // namespace bench
