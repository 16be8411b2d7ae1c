#include "bench_backend.h"

#include <time.h>

#include <cerrno>

#include "engines.h"

namespace bench {

void SimplePacer::wait(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = last_change_ + duration;
  const auto wake = (deadline - std::chrono::microseconds(50)).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wake);
  const timespec until{static_cast<time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(wake - seconds).count())};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  while (Clock::now() < deadline) {
  }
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
}

Engines& engines() {
  static Engines instance;
  return instance;
}

}  // namespace bench

lanvik::Backend& lanvik::default_backend() {
  return bench::engines().ports;
}
