#pragma once

#include <windows.h>

#include <optional>

#include "lanvik/internal/pacer.h"

namespace lanvik {

// Waits on QueryPerformanceCounter. The default timer tick (15.6 ms) would
// stretch every 2 and 4 ms wait several times over, so for the duration of an
// operation the pacer holds a high-resolution waitable timer, or, where the
// system has none, a 1 ms system timer period.
class Win32Pacer final : public Pacer {
 public:
  Win32Pacer();

  Clock::time_point now() override;
  void mark() override { last_change_ = counter(); }
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override;
  void end_operation() override { timer_.reset(); }

 private:
  // The timer and system timer period one operation holds; released on every
  // path by its destructor.
  class Timer {
   public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Sleeps for about `hundred_ns` (100 ns units). It may wake a little
    // early on the counter's scale; wait() makes up for that.
    void sleep(LONGLONG hundred_ns);

   private:
    HANDLE handle_ = nullptr;
    bool period_raised_ = false;
  };

  static LONGLONG counter();

  LONGLONG frequency_;  // counter ticks a second
  LONGLONG last_change_;
  std::optional<Timer> timer_;
};

}  // namespace lanvik
