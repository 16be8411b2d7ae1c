#pragma once

#include <chrono>
#include <memory>

#include "lanvik/internal/pacer.h"

namespace lanvik {

// The clock and the sleep a MonotonicPacer waits on: the system's, or a
// test's with time of its own.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual Pacer::Clock::time_point now() = 0;
  // Returns at `point` or, by however much the system takes, after it.
  virtual void sleep_until(Pacer::Clock::time_point point) = 0;
};

// How long before its deadline a wait's sleep should end. A sleep wakes some
// tens of microseconds late, a thousand and more times an exchange; waking a
// margin early and watching the clock to the deadline takes that lateness
// off the exchange, but every microsecond woken before the deadline is spent
// awake. The margin follows the lowest quarter of the lateness seen: most
// wake-ups come after the margin is used up, so little is spent awake, and a
// wake-up held up by other work, however long, moves it by one step only.
class WakeMargin {
 public:
  using Duration = std::chrono::nanoseconds;

  Duration margin() const { return margin_; }
  // A sleep that should have ended `margin()` before its deadline returned
  // `lateness` after that.
  void learn(Duration lateness);

 private:
  Duration margin_{std::chrono::microseconds(50)};
};

// Waits on CLOCK_MONOTONIC against absolute deadlines, so neither a signal
// nor an early wake-up can shorten a wait: each sleeps to its margin before
// the deadline and finishes by watching the clock.
class MonotonicPacer final : public Pacer {
 public:
  MonotonicPacer();
  explicit MonotonicPacer(std::unique_ptr<WaitClock> clock);

  Clock::time_point now() override { return clock_->now(); }
  void mark() override { last_change_ = clock_->now(); }
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override;
  void end_operation() override;

  WakeMargin::Duration margin() const { return margin_.margin(); }

 private:
  std::unique_ptr<WaitClock> clock_;
  Clock::time_point last_change_;
  long saved_slack_ns_ = -1;
  WakeMargin margin_;
};

}  // namespace lanvik
