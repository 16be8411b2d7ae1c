#pragma once

// The load timer as its host sees it on the three control lines. The model
// knows the host only through the line levels and the times at which they
// change, as the hardware does; its time source is whatever clock those
// times come from (real or virtual).
//
// An exchange: the host raises the clock, raises and drops the data line
// while the clock is high, and drops the clock (the start sequence). The
// device then shifts its 74-byte image out on CTS, most significant bit
// first: the first bit is ready right after the start sequence, each next one
// after a falling clock edge. Every rising edge after the 592nd takes a bit
// from RTS. Once 9 bytes have come in with the marker 0xF5 the device takes
// the loads and the clock from them; once 74 have, also the event table (it
// keeps its own end mark). A new start sequence, or more than 100 ms without
// a clock edge, ends the exchange and drops a partial byte.
//
// The device is marginal about timing: a clock-high or clock-low time or a
// data set-up shorter than the host's waits is recorded, and the bit it
// belongs to is taken wrongly. On the bits the device sends, that means: a
// bit is on CTS only once the clock has been low for the full wait (before
// that CTS shows its inverse), and a too short clock pulse inverts the bit
// that follows it.
//
// Calls must come in time order; a time earlier than the last one counts as
// the last one. The class is not thread-safe.

#include <chrono>
#include <cstdint>
#include <vector>

#include "virtualtimer/device_types.h"

namespace virtualtimer {

class DeviceModel {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // Minimum times the host's protocol keeps, and the device relies on.
  static constexpr std::chrono::milliseconds kStartStep{2};
  static constexpr std::chrono::milliseconds kClockHigh{4};
  static constexpr std::chrono::milliseconds kClockLow{4};
  static constexpr std::chrono::milliseconds kDataSetup{2};
  // Longer than this without a clock edge, and the exchange is over.
  static constexpr std::chrono::milliseconds kExchangeGap{100};

  static constexpr int kImageBits = 74 * 8;

  // A device holding `image` whose clock shows the image's time from
  // `second_began` on, ticking a second later.
  DeviceModel(const Image& image, Time second_began);

  // What a new device holds: marker, loads off, the given clock (weekday 1
  // Monday ... 7 Sunday), event memory erased to 0xFF, end mark.
  static Image new_image(int weekday, int hours, int minutes, int seconds);

  // The host drives the clock (DTR) and data (RTS) lines.
  void clock(bool high, Time at);
  void data(bool high, Time at);
  // The level the device puts on the data-in line (CTS) at `at`.
  bool cts(Time at);
  // Lets the clock run and the events fire up to `at`.
  void advance(Time at);

  // The memory as of the last call.
  const Image& image() const { return memory_; }
  // Replaces the memory as a new device with that image would hold it; ends
  // an exchange in progress. Keeps the fault and the violation record.
  void replace_memory(const Image& image, Time second_began);
  // When the second the clock shows now began.
  Time second_began() const { return next_tick_ - std::chrono::seconds(1); }
  // Counts the writes by the host the device has taken.
  std::uint64_t revision() const { return revision_; }
  // Whether an exchange is running (as of the last call).
  bool in_exchange() const { return phase_ != Phase::idle; }

  // Misbehaves from the next start sequence on; clears an earlier vanishing.
  void set_fault(Fault fault, int bit_position = 0);
  // The port vanished in an exchange: line calls no longer reach the device.
  bool port_gone() const { return port_gone_; }

  // Another time without a clock edge that ends an exchange, for a host
  // that real time can hold up longer than the hardware allows (a process
  // on a loaded machine); the waits are checked all the same.
  void set_exchange_gap(std::chrono::nanoseconds gap) { exchange_gap_ = gap; }

  const std::vector<Violation>& violations() const { return violations_; }
  void clear_violations() { violations_.clear(); }

 private:
  enum class Phase { idle, start_data_high, start_armed, sending, taking };

  Time settle(Time at);
  void tick();
  void run_events();
  void skip_ticks(std::int64_t count);
  bool clock_in_range() const;

  void on_clock_rise(Time at);
  void on_clock_fall(Time at);
  void on_data_change(bool high, Time at);
  void begin_exchange();
  void end_exchange() { phase_ = Phase::idle; }
  void take_bit(bool bit, Time at);
  bool sent_bit(int index) const;
  // Records a violation when `took` is short of `needed`; true then.
  bool check(Check what, Edge edge, std::chrono::nanoseconds took, std::chrono::nanoseconds needed,
             int bit, Time at);

  Image memory_;
  Time next_tick_;
  Time last_call_;
  std::chrono::nanoseconds exchange_gap_ = kExchangeGap;
  std::uint64_t revision_ = 0;

  Fault fault_ = Fault::none;
  int fault_position_ = 0;
  Fault active_fault_ = Fault::none;
  int active_position_ = 0;
  bool port_gone_ = false;

  // Line levels and when they last changed.
  bool clock_ = false;
  bool data_ = false;
  Time clock_changed_;
  Time data_changed_;

  Phase phase_ = Phase::idle;
  Image outgoing_{};  // latched at the start sequence, faults applied
  int bit_ = 0;       // bits of the exchange done (pulses completed)
  Time bit_ready_;    // when the bit now on CTS has settled
  bool invert_next_ = false;
  bool pending_bit_ = false;  // taken at the rising edge, kept at the falling one
  std::uint8_t shift_ = 0;
  int shift_count_ = 0;
  Image incoming_{};
  int incoming_count_ = 0;

  std::vector<Violation> violations_;
};

}  // namespace virtualtimer
