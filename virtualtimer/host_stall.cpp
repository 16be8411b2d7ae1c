/*
 * Parses an "after,pause" pair and wraps a pacer so that a single wait overruns by the pause.
 */
#include "virtualtimer/host_stall.h"

#include <thread>

#include "virtualtimer/adapter.h"

namespace virtualtimer {

std::optional<HostStall> parse_stall(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const auto after = parse_duration(text.substr(0, comma));
  // A second comma lands in this part and makes its unit invalid.
  const auto pause = parse_duration(text.substr(comma + 1));
  if (!after || !pause) {
    return std::nullopt;
  }
  return HostStall{*after, *pause};
}

void StallingPacer::begin_operation() {
  if (!first_operation_) {
    first_operation_ = pacer_.now();
  }
  pacer_.begin_operation();
}

void StallingPacer::wait(std::chrono::milliseconds duration) {
  pacer_.wait(duration);
  // Time counts from the first operation, not the current one, and is checked only as a wait ends.
  if (!stalled_ && first_operation_ && pacer_.now() - *first_operation_ >= stall_.after) {
    stalled_ = true;
    std::this_thread::sleep_for(stall_.pause);
  }
}

}  // namespace virtualtimer
