#include "pacer_virtual.h"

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
  released_.wait(lock, [this] { return !held_; });
  now_ = std::max(now_, last_change_ + duration);
}

void VirtualPacer::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  released_.notify_all();
}

void VirtualPacer::advance(std::chrono::nanoseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += std::max(duration, std::chrono::nanoseconds::zero());
}

}  // namespace virtualtimer
