/*
 * Runs the benchmark's timed waits and books what they cost in wall and CPU time. TurnPacer passes
 * each wait to one of two engines and leaves it pending; the next mark() or end_operation() adds
 * its time to that engine's account, so accounts are complete only after one of these. The exports
 * reach all this through default_backend(), which returns the ports of one shared Engines.
 */
#include "bench_backend.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "engines.h"

namespace bench {
namespace {

using std::chrono::nanoseconds;

nanoseconds thread_cpu() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + nanoseconds(t.tv_nsec);
}

}  // namespace

void SimplePacer::wait(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = last_change_ + duration;
  // Sleep ends 50 us early and the loop below spins the rest: a 10 ms wait sleeps until 9.95 ms
  // after the last change.
  const auto wake = (deadline - std::chrono::microseconds(50)).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wake);
  const timespec until{static_cast<time_t>(seconds.count()),
                       static_cast<long>(nanoseconds(wake - seconds).count())};
  // The wake time is absolute, so sleeping again after a signal does not lengthen the wait.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  while (Clock::now() < deadline) {
  }
}

void WaitAccount::add(const WaitAccount& other) {
  nominal += other.nominal;
  elapsed += other.elapsed;
  cpu += other.cpu;
  worst_over = std::max(worst_over, other.worst_over);
  short_waits += other.short_waits;
}

std::array<WaitAccount, 2> TurnPacer::take_accounts() {
  std::array<WaitAccount, 2> taken = accounts_;
  accounts_ = {};
  return taken;
}

// Leaves out the span from ended to resumed: with the change at 0, ended 10.0, resumed 10.1 and
// now 10.3 ms, elapsed grows by 10.2 ms.
void TurnPacer::close_pending(Clock::time_point now, nanoseconds cpu_now) {
  if (pending_.account != nullptr) {
    // The time spent switching the timer slack is the benchmark's own.
    pending_.account->elapsed += (pending_.ended - last_change_) + (now - pending_.resumed);
    pending_.account->cpu +=
        (pending_.cpu_ended - cpu_at_change_) + (cpu_now - pending_.cpu_resumed);
    pending_.account = nullptr;
  }
}

void TurnPacer::mark() {
  const Clock::time_point now = Clock::now();
  // Both engines are marked, because either may run the next wait.
  for (lanvik::Pacer* engine : engines_) {
    engine->mark();
  }
  const nanoseconds cpu = thread_cpu();
  close_pending(now, cpu);
  last_change_ = now;
  cpu_at_change_ = cpu;
}

void TurnPacer::wait(std::chrono::milliseconds duration) {
  const Engine engine = taking_turns_ ? turn_ : library;
  turn_ = turn_ == library ? simple : library;
  lanvik::Pacer& libraryPacer = *engines_[library];
  if (engine == simple) {
    libraryPacer.end_operation();
  }
  engines_[engine]->wait(duration);
  pending_.ended = Clock::now();
  pending_.cpu_ended = thread_cpu();
  if (engine == simple) {
    libraryPacer.begin_operation();
  }
  pending_.resumed = Clock::now();
  pending_.cpu_resumed = thread_cpu();

  WaitAccount& account = accounts_[engine];
  // Counted from the last mark(), not from this call.
  const nanoseconds took = pending_.ended - last_change_;
  account.nominal += duration;
  account.worst_over = std::max(account.worst_over, took - duration);
  account.short_waits += took < duration ? 1 : 0;
  pending_.account = &account;
}

void TurnPacer::end_operation() {
  close_pending(Clock::now(), thread_cpu());
  engines_[library]->end_operation();
}

Engines& engines() {
  static Engines instance;
  return instance;
}

}  // namespace bench

lanvik::Backend& lanvik::default_backend() {
  return bench::engines().ports;
}
