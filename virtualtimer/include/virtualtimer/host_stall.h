#pragma once

// A host that stops once, as a machine too busy to run the process does:
// the drop-in library's pacer held up in one wait, so that whoever runs a
// program on it sees what the library and the program make of a stall.

#include <chrono>
#include <optional>
#include <string_view>

#include "lanvik/internal/pacer.h"

namespace virtualtimer {

// "AFTER,PAUSE", e.g. "100ms,400ms": the first wait that ends AFTER or more
// after the process's first device operation began ends PAUSE late.
inline constexpr char kStallVariable[] = "LANVIK_VIRTUALTIMER_STALL";

struct HostStall {
  std::chrono::nanoseconds after{0};
  std::chrono::nanoseconds pause{0};
  bool operator==(const HostStall&) const = default;
};

// Each figure as the adapter's custom form gives it (ms or us); nothing for
// anything else.
std::optional<HostStall> parse_stall(std::string_view text);

// `pacer`, held up once as `stall` says.
class StallingPacer final : public lanvik::Pacer {
 public:
  StallingPacer(lanvik::Pacer& pacer, HostStall stall) : pacer_(pacer), stall_(stall) {}

  Clock::time_point now() override { return pacer_.now(); }
  void mark() override { pacer_.mark(); }
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override;
  void end_operation() override { pacer_.end_operation(); }

 private:
  lanvik::Pacer& pacer_;
  HostStall stall_;
  std::optional<Clock::time_point> first_operation_;
  bool stalled_ = false;
};

}  // namespace virtualtimer
