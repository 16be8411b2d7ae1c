#pragma once

// The backend the benchmark's build of the ten exports talks to: the virtual
// timers on real time, with a pacer that can be switched between engines and
// that measures every wait it runs.

#include <chrono>

#include "pacer.h"
#include "virtual_backend.h"

namespace bench {

// The simplest good pacer, the one the library's is measured against: it
// sleeps on absolute deadlines to a fixed 50 us before each, with the
// thread's default timer slack, and then watches the clock.
class SimplePacer final : public lanvik::Pacer {
 public:
  Clock::time_point now() override { return Clock::now(); }
  void mark() override { last_change_ = Clock::now(); }
  void wait(std::chrono::milliseconds duration) override;

 private:
  Clock::time_point last_change_ = Clock::now();
};

// Forwards to the engine in use and records by how much each wait went past
// its nominal time, counted from the line change it follows.
class MeasuringPacer final : public lanvik::Pacer {
 public:
  explicit MeasuringPacer(lanvik::Pacer& engine) : engine_(&engine) {}

  void use(lanvik::Pacer& engine) { engine_ = &engine; }
  void clear() { worst_overshoot_ = {}; }
  std::chrono::nanoseconds worst_overshoot() const { return worst_overshoot_; }

  Clock::time_point now() override { return engine_->now(); }
  void mark() override;
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override { engine_->begin_operation(); }
  void end_operation() override { engine_->end_operation(); }

 private:
  lanvik::Pacer* engine_;
  Clock::time_point last_change_ = Clock::now();
  std::chrono::nanoseconds worst_overshoot_{};
};

struct Engines;
// The pacers and the virtual ports behind the exports of this binary.
Engines& engines();

}  // namespace bench
