#include "lanvik/internal/line.h"

#include <algorithm>

namespace lanvik {
namespace {

using std::chrono::milliseconds;

// The longest the clock is held low on purpose: its fixed wait and the
// longest hold.
constexpr milliseconds kLongestLow = milliseconds(4) + StatusAge::kLongestHold;

}  // namespace

void Line::begin_exchange() {
  broken_.reset();
  last_edge_.reset();
  age_.restart();
  known_level_ = false;
  late_change_ = false;
  timed_to_packet_ = false;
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
  const bool done = set_clock(high);
  pacer_.mark();
  changed(done);
  // Held up inside the call, the edge itself may have come too late.
  if (!overdue()) {
    last_edge_ = pacer_.now();
  }
}

void Line::data(bool high) {
  if (overdue()) {
    return;
  }
  const bool done = set_data(high);
  pacer_.mark();
  changed(done);
}

void Line::changed(bool done) {
  if (!done) {
    broken_ = Failure::port_gone;
  }
}

bool Line::read() {
  const std::optional<bool> level = read_input();
  if (!level) {
    broken_ = Failure::port_gone;
    return false;
  }
  return *level;
}

// The device's bit is on CTS from the end of the last wait. A port that lags
// shows it that much later: the clock is held where it is for the lag and
// its margin (a wait may be longer than the protocol's, never shorter).
bool Line::sample() {
  if (overdue()) {
    return false;
  }
  if (const milliseconds hold = age_.hold(); hold > milliseconds{0}) {
    pacer_.wait(waited_ + hold);
  }
  return read();
}

bool Line::sample_known(bool level) {
  if (overdue()) {
    return false;
  }
  if (!age_.known()) {
    return sample();
  }
  const Pacer::Clock::time_point ready = pacer_.now();
  // When the read that showed the level began: a read that asks the device
  // takes its own time, which is no lag.
  Pacer::Clock::time_point asked = ready;
  bool seen = read();
  // Read again each millisecond until the port shows the level.
  milliseconds polled{0};
  while (seen != level && !broken_ && polled < StatusAge::kLongestHold) {
    ++polled;
    pacer_.wait(waited_ + polled);
    asked = pacer_.now();
    seen = read();
  }
  if (broken_ || overdue()) {
    return false;
  }
  if (seen != level) {
    age_.missed();
    return seen;
  }
  const bool change = level != known_level_;
  known_level_ = level;
  if (!change) {
    late_change_ = false;
    return seen;
  }
  const milliseconds age = std::chrono::ceil<milliseconds>(asked - ready);
  age_.saw(age);
  // An adapter that reports with packets showed this change at a packet,
  // and the one before at a packet too: the time between them is a whole
  // number of its periods. Holding the clock once more for that change's
  // lag and two milliseconds puts the next change just after a packet,
  // where it waits longest for the next one, so that the lag seen includes
  // the worst. An adapter with a fixed lag shows the same lag all the same.
  if (late_change_ && !timed_to_packet_ && age > milliseconds{0}) {
    timed_to_packet_ = true;
    const milliseconds held = waited_ + polled;
    pacer_.wait(std::min(kLongestLow, held + age + milliseconds(2)));
  }
  late_change_ = age > milliseconds{0};
  return seen;
}

}  // namespace lanvik
