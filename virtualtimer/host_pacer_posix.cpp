/*
 * Hands out one shared MonotonicPacer, built on the first call.
 */
#include "host_pacer.h"
#include "lanvik/internal/immortal.h"
#include "lanvik/internal/pacer_monotonic.h"

namespace virtualtimer {

lanvik::Pacer& host_pacer() {
  static lanvik::Immortal<lanvik::MonotonicPacer> pacer;
  return pacer.get();
}

}  // namespace virtualtimer
