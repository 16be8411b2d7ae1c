#include "bench_backend.h"

#include <thread>

#include "engines.h"

namespace bench {

void NaivePacer::wait(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void MeasuringPacer::mark() {
  engine_->mark();
  last_change_ = Clock::now();
}

void MeasuringPacer::wait(std::chrono::milliseconds duration) {
  engine_->wait(duration);
  const auto overshoot = Clock::now() - last_change_ - duration;
  if (overshoot > worst_overshoot_) {
    worst_overshoot_ = overshoot;
  }
  ++waits_;
}

Engines& engines() {
  static Engines instance;
  return instance;
}

}  // namespace bench

lanvik::Backend& lanvik::default_backend() {
  return bench::engines().ports;
}
