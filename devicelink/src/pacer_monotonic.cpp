#include "pacer_monotonic.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace lanvik {
namespace {

timespec to_timespec(Pacer::Clock::time_point point) {
  const auto since = point.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

}  // namespace

void MonotonicPacer::wait(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = last_change_ + duration;
  const timespec until = to_timespec(deadline);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  // clock_nanosleep never returns early on success, but the deadline is the
  // contract, not the call.
  while (Clock::now() < deadline) {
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
