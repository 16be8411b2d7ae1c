/*
 * Hands out one shared Win32Pacer, built on the first call.
 */
#include "host_pacer.h"
#include "lanvik/internal/immortal.h"
#include "lanvik/internal/pacer_win32.h"

namespace virtualtimer {

lanvik::Pacer& host_pacer() {
  static lanvik::Immortal<lanvik::Win32Pacer> pacer;
  return pacer.get();
}

}  // namespace virtualtimer
