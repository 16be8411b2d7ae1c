/*
 * Keeps a clock that moves only in wait() and advance(), with its state guarded by one mutex.
 * mark() notes when a line last changed, and wait() counts from that moment, so time already
 * advanced since then shortens the wait.
 */
#include "virtualtimer/pacer_virtual.h"

#include <algorithm>

namespace virtualtimer {

VirtualPacer::Clock::time_point VirtualPacer::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualPacer::mark() {
  std::lock_guard lock(mutex_);
  last_change_ = now_;
}

void VirtualPacer::wait(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  if (held_) {
    ++waiting_;
    // Wakes await_held(), which sleeps on the same condition variable as the held waits.
    released_.notify_all();
    released_.wait(lock, [this] { return !held_; });
    --waiting_;
  }
  // The max keeps the clock from going back: marked at 10 ms and now at 15 ms, a 2 ms wait stays
  // at 15, an 8 ms wait ends at 18.
  now_ = std::max(now_, last_change_ + duration);
  if (stall_at_ && now_ >= *stall_at_) {
    now_ += stall_for_;
    // Cleared so that one stall delays a single wait.
    stall_at_.reset();
  }
  if (stall_every_after_ && !stalled_this_operation_ &&
      now_ - operation_began_ >= *stall_every_after_) {
    now_ += stall_every_for_;
    stalled_this_operation_ = true;
  }
}

void VirtualPacer::begin_operation() {
  std::lock_guard lock(mutex_);
  operation_began_ = now_;
  stalled_this_operation_ = false;
}

void VirtualPacer::stall_every(std::chrono::nanoseconds after, std::chrono::nanoseconds pause) {
  std::lock_guard lock(mutex_);
  stall_every_after_ = std::chrono::duration_cast<Clock::duration>(after);
  stall_every_for_ = std::chrono::duration_cast<Clock::duration>(pause);
}

void VirtualPacer::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  released_.notify_all();
}

void VirtualPacer::await_held() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return waiting_ > 0; });
}

void VirtualPacer::advance(std::chrono::nanoseconds duration) {
  std::lock_guard lock(mutex_);
  // A negative duration counts as zero.
  now_ += std::max(duration, std::chrono::nanoseconds::zero());
}

void VirtualPacer::stall(std::chrono::nanoseconds after, std::chrono::nanoseconds pause) {
  std::lock_guard lock(mutex_);
  stall_at_ = now_ + std::chrono::duration_cast<Clock::duration>(after);
  stall_for_ = std::chrono::duration_cast<Clock::duration>(pause);
}

void VirtualPacer::cancel_stall() {
  std::lock_guard lock(mutex_);
  stall_at_.reset();
  stall_every_after_.reset();
}

}  // namespace virtualtimer
