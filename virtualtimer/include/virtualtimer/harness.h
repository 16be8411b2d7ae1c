#pragma once

// In-process control of the virtual timers behind the virtual-clock build of
// the library (target lanvik_virtualclock), for tests that drive the ten
// exports, the program or the command-line tool and finish at once.

#include <array>
#include <chrono>
#include <cstdint>

namespace virtualtimer {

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

// Every port as at library load: COM1 holds a new device (loads off, clock
// from the computer's local time, events erased to 0xFF), COM2-COM4 open with
// nothing attached, other numbers do not open. Also closes the port the
// library holds and clears the fault and violation records.
void reset();

// What the device on COM `port` holds now (all zero when none is attached).
Image device_image(int port);

// Attaches a device holding `image` to COM `port` (1-4), replacing any.
void set_device_image(int port, const Image& image);

// Makes the device on COM `port` misbehave from the next exchange on.
void set_fault(int port, Fault fault, int bit_position = 0);

// Whether the host's timing has ever been too short for the device.
bool timing_violated();

// Virtual time passed since the last reset.
std::chrono::nanoseconds elapsed();

}  // namespace virtualtimer
