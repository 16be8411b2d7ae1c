// The virtual-clock build: virtual timers on virtual time, in memory.
#include "virtual_clock.h"

namespace virtualtimer {

VirtualClock& virtual_clock() {
  static VirtualClock instance;
  return instance;
}

}  // namespace virtualtimer

namespace lanvik {

Backend& default_backend() {
  return virtualtimer::virtual_clock().backend;
}

}  // namespace lanvik
