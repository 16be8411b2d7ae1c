#include "lanvik/internal/line.h"

#include <algorithm>

namespace lanvik {

void Line::begin_exchange() {
  broken_.reset();
  last_edge_.reset();
}

bool Line::overdue() {
  if (broken_) {
    return true;
  }
  if (last_edge_ && pacer_.now() - *last_edge_ >= kDeviceGap) {
    broken_ = Failure::stalled;
  }
  return broken_.has_value();
}

void Line::clock(bool high) {
  if (overdue()) {
    return;
  }
  const Pacer::Clock::time_point begun = pacer_.now();
  const bool done = set_clock(high);
  pacer_.mark();
  note_change(begun);
  if (!done) {
    broken_ = Failure::port_gone;
    return;
  }
  // Held up inside the call, the edge itself may have come too late.
  if (!overdue()) {
    last_edge_ = pacer_.now();
  }
}

void Line::data(bool high) {
  if (overdue()) {
    return;
  }
  const Pacer::Clock::time_point begun = pacer_.now();
  const bool done = set_data(high);
  pacer_.mark();
  note_change(begun);
  if (!done) {
    broken_ = Failure::port_gone;
  }
}

void Line::note_change(Pacer::Clock::time_point begun) {
  fastest_change_ = std::min(fastest_change_, pacer_.now() - begun);
}

bool Line::read() {
  const std::optional<bool> level = read_input();
  if (!level) {
    broken_ = Failure::port_gone;
    return false;
  }
  return *level;
}

bool Line::reads_reports() const {
  constexpr auto kNone = Pacer::Clock::duration::max();
  return fastest_change_ != kNone && fastest_read_ != kNone && fastest_change_ >= kBusRoundTrip &&
         fastest_read_ * 4 < fastest_change_;
}

// The device's bit is on CTS from the end of the last wait. A port that asks
// the device for its status reads that level; one that answers from the
// adapter's last report may give a level up to kReportAge older, from
// before the bit was there. On such a port the clock is held where it is for
// that much longer (a wait may be longer than the protocol's, never
// shorter), so that even the oldest report shows the level as it stood when
// the wait ended, or later. The first read on a port tells which kind it is.
bool Line::sample() {
  if (overdue()) {
    return false;
  }
  if (!reads_reports()) {
    const Pacer::Clock::time_point begun = pacer_.now();
    const bool level = read();
    fastest_read_ = std::min(fastest_read_, pacer_.now() - begun);
    if (!reads_reports() || broken_) {
      return level;
    }
  }
  pacer_.wait(waited_ + kReportAge);
  return read();
}

}  // namespace lanvik
