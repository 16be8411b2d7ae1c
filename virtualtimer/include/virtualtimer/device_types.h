#pragma once

// What a virtual timer holds, how it can be made to misbehave, and what it
// records about the host's timing.

#include <array>
#include <chrono>
#include <cstdint>

namespace virtualtimer {

// The device's 74 bytes in the layout of TDeviceImage (lanvik.h).
using Image = std::array<std::uint8_t, 74>;

enum class Fault {
  none,
  nothing_attached,  // CTS stays low
  cts_stuck_high,
  wrong_endmark,
  wrong_marker,
  flipped_bit,  // the bit at `bit_position` of what the device sends is inverted
  vanishing,    // every line call fails from bit `bit_position` of the exchange on
};

// Which of the host's times was too short.
enum class Check {
  start_step,  // a step of the start sequence (2 ms each)
  clock_high,  // 4 ms
  clock_low,   // 4 ms between pulses, 2 ms before the first pulse of an exchange
  data_setup,  // 2 ms from a data change to the rising clock edge
};

// The line change that came too early.
enum class Edge { clock_rise, clock_fall, data_rise, data_fall };

struct Violation {
  Check check;
  Edge edge;
  // The bit of the exchange the edge belongs to, counted from 0 over what
  // the device sends and then what it takes; -1 in the start sequence.
  int bit;
  std::chrono::nanoseconds shortfall;
  std::chrono::steady_clock::time_point at;
};

}  // namespace virtualtimer
