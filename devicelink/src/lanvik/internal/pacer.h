#pragma once

#include <cerrno>
#include <chrono>

namespace lanvik {

// Times the waits between line changes. Each wait counts from the last line
// change, so the time a line call itself takes is part of the wait and no
// wait ever ends early.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Pacer() = default;

  // Now, on the clock the waits run on.
  virtual Clock::time_point now() = 0;
  // A line has just changed: later waits count from here.
  virtual void mark() = 0;
  // Blocks until at least `duration` has passed since the last mark.
  virtual void wait(std::chrono::milliseconds duration) = 0;
  // Bracket one device operation (finer timer resolution, lower slack).
  virtual void begin_operation() {}
  virtual void end_operation() {}
};

// Holds a pacer's operation settings for one device operation.
class OperationScope {
 public:
  explicit OperationScope(Pacer& pacer) : pacer_(pacer) { pacer_.begin_operation(); }
  // errno is the operation's result by then; restoring the settings must
  // not change it.
  ~OperationScope() {
    const int result = errno;
    pacer_.end_operation();
    errno = result;
  }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  Pacer& pacer_;
};

}  // namespace lanvik
