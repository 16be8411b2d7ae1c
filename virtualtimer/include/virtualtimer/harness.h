#pragma once

// In-process control of the virtual timers behind the virtual-clock build of
// the library (target virtualtimer_virtualclock), for tests that drive the ten
// exports, the program or the command-line tool and finish at once.
//
// Time there is virtual: it moves only while the library waits (an exchange
// takes exactly its waits and returns at once) or when advance() is called.
// The devices' clocks and events run on it. The functions may be called from
// another thread than the one running an exchange, except reset() and
// use_state_file(), which must not overlap one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "virtualtimer/adapter.h"
#include "virtualtimer/device_types.h"

namespace virtualtimer {

// Every port as at library load: COM1 holds a new device (loads off, clock
// from the computer's local time, events erased to 0xFF), COM2-COM4 open with
// nothing attached, other numbers do not open. Also closes the port the
// library holds and clears the fault and violation records, goes back to
// keeping the devices in memory only and to direct ports.
void reset();

// What the device on COM `port` holds now (all zero when none is attached).
Image device_image(int port);

// Attaches a device holding `image` to COM `port` (1-4), replacing any. Its
// clock shows the image's time from now on.
void set_device_image(int port, const Image& image);

// Makes the device on COM `port` misbehave from the next exchange on.
// A vanished port stays away (cominit fails) until its fault is changed.
void set_fault(int port, Fault fault, int bit_position = 0);

// Another program holds COM `port` (1-4) while `held`: cominit fails with
// EBUSY, as a real port's exclusive open does.
void hold_elsewhere(int port, bool held);

// Whether the host's timing has ever been too short for the device.
bool timing_violated();

// Virtual time passed since the last reset.
std::chrono::nanoseconds elapsed();

// Everything the device on COM `port` found too short in the host's timing,
// oldest first (empty when none is attached).
std::vector<Violation> violations(int port = 1);

// Lets virtual time pass without an exchange: the devices' clocks run on and
// their events fire.
void advance(std::chrono::nanoseconds duration);

// Holds every exchange at its next wait until released, so that a test can
// act while one is under way; reset() releases too, and cancels a stall.
void hold_exchanges();
void release_exchanges();
// Returns once an exchange is held at a wait (after hold_exchanges()).
void await_held_exchange();

// Stops the host once `after` of virtual time has passed from now: the
// first wait of an exchange that begins then ends `pause` late, as on a
// machine too busy to run the process. A pause longer than the device's
// gap between clock edges ends the exchange on the device's side.
void stall_host(std::chrono::nanoseconds after, std::chrono::nanoseconds pause);
// The same in every exchange that runs `after` or longer, until reset(): a
// machine too busy for any exchange to get through.
void stall_every_exchange(std::chrono::nanoseconds after, std::chrono::nanoseconds pause);
// No more stalls.
void cancel_stalls();

// What a new device holds: marker, loads off, the given clock (weekday 1
// Monday ... 7 Sunday), events erased to 0xFF, end mark.
Image new_device_image(int weekday, int hours, int minutes, int seconds);

// Puts the ports opened from now on behind an adapter of this timing (see
// virtualtimer/adapter.h); its calls take virtual time.
void use_adapter(const AdapterTiming& timing);

// Keeps the devices in the state file at `path` from now on, as the drop-in
// library does (format in virtualtimer/README.md): the ports are set as at
// library load and then as the file says (a missing or damaged file says
// nothing), and every change to a device is written back to it.
void use_state_file(const std::filesystem::path& path);

}  // namespace virtualtimer
