#pragma once

#include <chrono>

#include "bench_backend.h"
#include "pacer_monotonic.h"

namespace bench {

struct Engines {
  lanvik::MonotonicPacer tuned;
  NaivePacer naive;
  MeasuringPacer measuring{tuned};
  virtualtimer::VirtualBackend ports{measuring, std::chrono::system_clock::now()};
};

}  // namespace bench
