#pragma once

// A fake port for the protocol engine: virtual time that jumps through each
// wait, a record of every line change and sample, and a scripted device that
// shows one bit from its answer until the clock rises after it was read.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lanvik/internal/line.h"

namespace lanvik::testing {

using std::chrono::milliseconds;

class VirtualPacer final : public Pacer {
 public:
  Clock::time_point now() override { return now_; }
  void mark() override { last_change_ = now_; }
  void wait(milliseconds duration) override {
    const auto deadline = last_change_ + duration + stretch;
    if (deadline > now_) {
      now_ = deadline;
    }
    if (waits.size() == stall_at_wait) {
      now_ += stall;
      stall_ended = elapsed();
    }
    waits.push_back(duration);
  }
  void begin_operation() override { ++operations_begun; }
  void end_operation() override { ++operations_ended; }

  milliseconds elapsed() const {
    return std::chrono::duration_cast<milliseconds>(now_ - Clock::time_point{});
  }

  std::vector<milliseconds> waits;
  // How much longer than asked each wait takes, as on a busy machine.
  milliseconds stretch{0};
  // The wait (counted from 0) that a stalled machine ends `stall` late.
  std::size_t stall_at_wait = SIZE_MAX;
  milliseconds stall{0};
  // When it ended.
  std::optional<milliseconds> stall_ended;
  int operations_begun = 0;
  int operations_ended = 0;

 private:
  Clock::time_point now_{};
  Clock::time_point last_change_{};
};

struct LineEvent {
  enum Kind { clock, data, sample } kind;
  bool level;
  milliseconds at;
  bool operator==(const LineEvent&) const = default;
};

// What the fake device will answer and what the host did, shared between a
// test and the lines it opens.
struct Wire {
  std::vector<LineEvent> events;
  std::deque<bool> answer;  // the device's bits, most significant first
  // Called at every sample, before it is answered: a test's way in while an
  // exchange runs.
  std::function<void()> on_sample;
  bool idle_level = false;  // what CTS shows once the answer runs out
  int lines_alive = 0;
  // Line calls fail from this many on (counting every call), as when the
  // port vanishes.
  std::size_t gone_after = SIZE_MAX;

  // The device's next answer, replacing what is left of an earlier one.
  void answer_bytes(const std::vector<std::uint8_t>& bytes) {
    answer.clear();
    for (std::uint8_t byte : bytes) {
      for (int bit = 7; bit >= 0; --bit) {
        answer.push_back(((byte >> bit) & 1) != 0);
      }
    }
  }
  // The bytes the host clocked out: the data level at every rising clock edge
  // after the first `skip_edges`.
  std::vector<std::uint8_t> sent_bytes(std::size_t skip_edges) const;
};

class RecordingLine final : public Line {
 public:
  RecordingLine(Pacer& pacer, Wire& wire) : Line(pacer), wire_(wire), pacer_(pacer) {
    ++wire_.lines_alive;
  }
  ~RecordingLine() override { --wire_.lines_alive; }

 protected:
  bool set_clock(bool high) override {
    if (gone()) {
      return false;
    }
    if (high && read_ && !wire_.answer.empty()) {
      wire_.answer.pop_front();
    }
    read_ = read_ && !high;
    return record(LineEvent::clock, high);
  }
  bool set_data(bool high) override { return gone() ? false : record(LineEvent::data, high); }
  std::optional<bool> read_input() override {
    if (gone()) {
      return std::nullopt;
    }
    if (wire_.on_sample) {
      wire_.on_sample();
    }
    bool level = wire_.idle_level;
    if (!wire_.answer.empty()) {
      level = wire_.answer.front();
    }
    read_ = true;
    record(LineEvent::sample, level);
    return level;
  }

 private:
  bool gone() { return calls_++ >= wire_.gone_after; }
  bool record(LineEvent::Kind kind, bool level) {
    wire_.events.push_back(
        {kind, level,
         std::chrono::duration_cast<milliseconds>(pacer_.now() - Pacer::Clock::time_point{})});
    return true;
  }

  Wire& wire_;
  Pacer& pacer_;
  std::size_t calls_ = 0;
  bool read_ = false;  // the bit on show was read
};

// Ports that open are those given a wire; every other number does not.
class FakeBackend final : public Backend {
 public:
  Pacer& pacer() override { return pacer_; }
  std::unique_ptr<Line> open(int number) override {
    opened.push_back(number);
    auto found = wires.find(number);
    if (found == wires.end()) {
      return nullptr;
    }
    return std::make_unique<RecordingLine>(pacer_, found->second);
  }

  VirtualPacer pacer_;
  std::map<int, Wire> wires;
  std::vector<int> opened;
};

inline std::vector<std::uint8_t> Wire::sent_bytes(std::size_t skip_edges) const {
  std::vector<std::uint8_t> bytes;
  bool data = false;
  std::size_t edges = 0;
  int bits = 0;
  std::uint8_t current = 0;
  bool clock = false;
  for (const LineEvent& e : events) {
    if (e.kind == LineEvent::data) {
      data = e.level;
    } else if (e.kind == LineEvent::clock) {
      const bool rising = e.level && !clock;
      clock = e.level;
      if (rising && edges++ >= skip_edges) {
        current = static_cast<std::uint8_t>((current << 1) | (data ? 1 : 0));
        if (++bits == 8) {
          bytes.push_back(current);
          bits = 0;
          current = 0;
        }
      }
    }
  }
  return bytes;
}

}  // namespace lanvik::testing
