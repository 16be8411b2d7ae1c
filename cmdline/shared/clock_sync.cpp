#include "shared/clock_sync.h"

#include <sys/timex.h>

namespace timerctl::shared {

bool ClockSynchronised(const Environment& environment) {
  if (environment.clockSynchronised) {
    return environment.clockSynchronised();
  }
  // Modes 0 only reads; the state says TIME_ERROR while STA_UNSYNC is set.
  struct timex kernel {};
  const int state = ::adjtimex(&kernel);
  return state != -1 && state != TIME_ERROR && (kernel.status & STA_UNSYNC) == 0;
}

}  // namespace timerctl::shared
