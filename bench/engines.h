#pragma once

#include <chrono>

#include "bench_backend.h"
#include "pacer_monotonic.h"

namespace bench {

struct Engines {
  lanvik::MonotonicPacer tuned;
  SimplePacer simple;
  MeasuringPacer measuring{tuned};
  virtualtimer::VirtualBackend ports{measuring, std::chrono::system_clock::now()};
};

}  // namespace bench
