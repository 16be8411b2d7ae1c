#pragma once

#include "pacer.h"

namespace lanvik {

// Waits on CLOCK_MONOTONIC against absolute deadlines, so neither a signal
// nor an early wake-up can shorten a wait.
class MonotonicPacer final : public Pacer {
 public:
  Clock::time_point now() override { return Clock::now(); }
  void mark() override { last_change_ = Clock::now(); }
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override;
  void end_operation() override;

 private:
  Clock::time_point last_change_ = Clock::now();
  long saved_slack_ns_ = -1;
};

}  // namespace lanvik
