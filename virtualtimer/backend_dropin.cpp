// The drop-in library: virtual timers behind the ports, on real time, kept
// in the state file between runs.
#include "host_pacer.h"
#include "lanvik/internal/immortal.h"
#include "virtualtimer/virtual_backend.h"

namespace lanvik {
namespace {

struct DropIn {
  DropIn() { backend.use_state_file(virtualtimer::default_state_path()); }

  virtualtimer::VirtualBackend backend{virtualtimer::host_pacer(),
                                       std::chrono::system_clock::now()};
};

}  // namespace

Backend& default_backend() {
  static Immortal<DropIn> drop_in;
  return drop_in.get().backend;
}

}  // namespace lanvik
