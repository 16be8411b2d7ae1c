#include "lanvik/internal/pacer_monotonic.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace lanvik {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// The share of wake-ups the margin puts before the deadline. Each of them is
// spent awake until it; each later one stretches its wait by the rest of its
// lateness. Beside other work the lateness spreads wide; a margin at its
// middle then spent some 0.2 % more of the CPU than one at its lowest quarter.
constexpr int kEarlyPerCent = 25;
// How far one wake-up moves the margin: large enough to follow a change of
// load within some hundred waits, small enough to stay near the quantile.
constexpr nanoseconds kStep = microseconds(2);
// Lateness past this is other work holding the thread up, which no margin
// makes up for.
constexpr nanoseconds kMaxMargin = microseconds(150);

timespec to_timespec(Pacer::Clock::time_point point) {
  const auto since = point.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<nanoseconds>(since - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

class SystemClock final : public WaitClock {
 public:
  Pacer::Clock::time_point now() override { return Pacer::Clock::now(); }
  void sleep_until(Pacer::Clock::time_point point) override {
    const timespec until = to_timespec(point);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
};

}  // namespace

void WakeMargin::learn(Duration lateness) {
  // Stochastic quantile tracking: at the quantile, the steps up of the late
  // wake-ups and the steps down of the early ones cancel out.
  const Duration next = lateness > margin_ ? margin_ + kStep * kEarlyPerCent / 100
                                           : margin_ - kStep * (100 - kEarlyPerCent) / 100;
  margin_ = std::clamp(next, Duration::zero(), kMaxMargin);
}

MonotonicPacer::MonotonicPacer() : MonotonicPacer(std::make_unique<SystemClock>()) {}

MonotonicPacer::MonotonicPacer(std::unique_ptr<WaitClock> clock)
    : clock_(std::move(clock)), last_change_(clock_->now()) {}

void MonotonicPacer::wait(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = last_change_ + duration;
  const Clock::time_point wake = deadline - margin_.margin();
  if (clock_->now() < wake) {
    clock_->sleep_until(wake);
    margin_.learn(clock_->now() - wake);
  }
  // The deadline is what the device needs; the sleep only brings us near it.
  while (clock_->now() < deadline) {
  }
}

void MonotonicPacer::begin_operation() {
  // The default 50 us slack would be added to every one of a thousand waits.
  const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  saved_slack_ns_ = slack;
  if (slack >= 0) {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  }
}

void MonotonicPacer::end_operation() {
  if (saved_slack_ns_ > 0) {
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_slack_ns_), 0, 0, 0);
  }
  saved_slack_ns_ = -1;
}

}  // namespace lanvik
