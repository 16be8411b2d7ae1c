#pragma once

#include <chrono>

#include "pacer.h"

namespace lanvik {

// Waits on CLOCK_MONOTONIC against absolute deadlines, so neither a signal
// nor an early wake-up can shorten a wait. A sleep wakes some tens of
// microseconds late, a thousand and more times an exchange; so each wait
// sleeps to a margin before its deadline and finishes by watching the clock.
// The margin follows the wake-up lateness this thread has seen, so the
// finish stays short and the thread sleeps through nearly all of every wait.
class MonotonicPacer final : public Pacer {
 public:
  using Duration = std::chrono::nanoseconds;

  Clock::time_point now() override { return Clock::now(); }
  void mark() override { last_change_ = Clock::now(); }
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override;
  void end_operation() override;

  Duration margin() const { return margin_; }

 private:
  void learn(Duration lateness);

  Clock::time_point last_change_ = Clock::now();
  long saved_slack_ns_ = -1;
  // Lateness estimate: a running mean and mean deviation, in nanoseconds.
  double late_mean_ns_ = 50'000;
  double late_dev_ns_ = 10'000;
  Duration margin_{std::chrono::microseconds(60)};
};

}  // namespace lanvik
