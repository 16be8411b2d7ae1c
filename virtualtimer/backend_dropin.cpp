// The drop-in library: virtual timers behind the ports, on real time, kept
// in the state file between runs, behind the adapter model the environment
// chooses.
#include <cstdlib>

#include "host_pacer.h"
#include "lanvik/internal/immortal.h"
#include "virtualtimer/host_stall.h"
#include "virtualtimer/virtual_backend.h"

namespace lanvik {
namespace {

// The adapter LANVIK_VIRTUALTIMER_ADAPTER names; direct when unset or empty.
std::optional<virtualtimer::AdapterTiming> adapter_from_environment() {
  const char* model = std::getenv(virtualtimer::kAdapterVariable);
  if (model == nullptr || *model == '\0') {
    return virtualtimer::AdapterTiming{};
  }
  return virtualtimer::parse_adapter(model);
}

// The host pacer, held up once when LANVIK_VIRTUALTIMER_STALL says so (a
// value it does not understand stalls nothing).
lanvik::Pacer& pacer_from_environment() {
  const char* stall = std::getenv(virtualtimer::kStallVariable);
  const std::optional<virtualtimer::HostStall> parsed =
      stall == nullptr ? std::nullopt : virtualtimer::parse_stall(stall);
  if (!parsed) {
    return virtualtimer::host_pacer();
  }
  static Immortal<virtualtimer::StallingPacer> stalling(virtualtimer::host_pacer(), *parsed);
  return stalling.get();
}

struct DropIn {
  DropIn() {
    backend.use_state_file(virtualtimer::default_state_path());
    backend.set_adapter(adapter_from_environment());
  }

  virtualtimer::VirtualBackend backend{pacer_from_environment(), std::chrono::system_clock::now()};
};

}  // namespace

Backend& default_backend() {
  static Immortal<DropIn> drop_in;
  return drop_in.get().backend;
}

}  // namespace lanvik
