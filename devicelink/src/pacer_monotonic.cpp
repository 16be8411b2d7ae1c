#include "pacer_monotonic.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace lanvik {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Bounds of the finishing margin: below the lower one a late wake-up would
// overshoot every time; above the upper one the finish would cost more CPU
// than the waits may.
constexpr nanoseconds kMinMargin = microseconds(5);
constexpr nanoseconds kMaxMargin = microseconds(150);

timespec to_timespec(Pacer::Clock::time_point point) {
  const auto since = point.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<nanoseconds>(since - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

void sleep_until(Pacer::Clock::time_point point) {
  const timespec until = to_timespec(point);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

void MonotonicPacer::wait(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = last_change_ + duration;
  const Clock::time_point wake = deadline - margin_;
  if (Clock::now() < wake) {
    sleep_until(wake);
    learn(Clock::now() - wake);
  }
  // The deadline is what the device needs; the sleep only brings us near it.
  while (Clock::now() < deadline) {
  }
}

void MonotonicPacer::learn(Duration lateness) {
  constexpr double kWeight = 1.0 / 16;
  const double late = static_cast<double>(lateness.count());
  late_dev_ns_ += kWeight * (std::abs(late - late_mean_ns_) - late_dev_ns_);
  late_mean_ns_ += kWeight * (late - late_mean_ns_);
  // Most wake-ups land before the deadline; the rare later one costs that
  // single wait some microseconds.
  const auto wanted = nanoseconds(static_cast<long long>(late_mean_ns_ + 2 * late_dev_ns_));
  margin_ = std::clamp(wanted, kMinMargin, kMaxMargin);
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
