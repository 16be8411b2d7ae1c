#pragma once

// Whether this computer's clock is worth copying into the timer: set from a
// time source, as the kernel keeps count of it.

#include "shared/environment.h"

namespace timerctl::shared {

// The kernel's word (adjtimex): false while no time service has
// synchronised the clock (STA_UNSYNC), as after a boot without a real-time
// clock. Tests give their own through `environment`.
bool ClockSynchronised(const Environment& environment);

}  // namespace timerctl::shared
