#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "lanvik/internal/pacer.h"

namespace virtualtimer {

// Time that passes only when someone waits: a wait moves the clock on to
// its deadline at once, so an exchange of seconds runs in microseconds and
// always takes exactly its waits. Thread-safe, so a test can read the time
// while another thread runs an exchange.
class VirtualPacer final : public lanvik::Pacer {
 public:
  Clock::time_point now() override;
  void mark() override;
  void wait(std::chrono::milliseconds duration) override;

  // Lets time pass without an exchange.
  void advance(std::chrono::nanoseconds duration);

  // While held, a wait does not return, so that a test can act while an
  // exchange is under way.
  void hold(bool held);
  // Returns once a wait is held.
  void await_held();

  // The host stops for `pause` once `after` has passed from now: the first
  // wait that begins then ends `pause` late, as on a machine that did not
  // run the process for that long.
  void stall(std::chrono::nanoseconds after, std::chrono::nanoseconds pause);
  // The same in every device operation that runs `after` or longer, until
  // cancelled: a machine too busy for any exchange to get through.
  void stall_every(std::chrono::nanoseconds after, std::chrono::nanoseconds pause);
  void cancel_stall();

  void begin_operation() override;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  int waiting_ = 0;  // waits held now
  Clock::time_point now_{};
  Clock::time_point last_change_{};
  std::optional<Clock::time_point> stall_at_;
  Clock::duration stall_for_{};
  std::optional<Clock::duration> stall_every_after_;
  Clock::duration stall_every_for_{};
  Clock::time_point operation_began_{};
  bool stalled_this_operation_ = false;
};

}  // namespace virtualtimer
