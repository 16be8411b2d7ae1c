#pragma once

// The port the library talks to, held for as long as a Port lives: cominit
// on the way in, comclose on every way out, so that no path leaves the
// library holding it. The library has one port a process, so there is one
// Port at a time; choosing another destroys the old one first.
//
// The exchanges both front ends make are the port's: a read of everything,
// and the three writes, each stamped with the computer's clock where it
// sets the device's, sent, read back and judged. Each is in a file of its
// own, so that a program links the library functions it uses and no others
// (the window imports four). The protocol has no acknowledgement: a set
// operation's result says only that the image received before the send was
// valid and the send went out whole, so a write is known to have landed
// only once the device, read back, holds it. The exchanges block for the
// library's fixed waits and more (see operations.h for the least each
// takes); run them off any thread that must stay responsive.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "exchange/operations.h"
#include "lanvik.h"

namespace exchange {

// Why a port did not open.
enum class OpenFailure : std::uint8_t {
  no_such_port,
  in_use,  // another program holds it
  no_access,
  other,
};

class Port {
 public:
  // No port chosen: nothing is opened, and an exchange finds nothing on
  // the line.
  Port() = default;
  // COM `number`, 1 for COM1.
  explicit Port(int number);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  int number() const { return number_; }
  bool is_open() const { return !failure_; }
  // Why it did not open; empty when it did.
  std::optional<OpenFailure> failure() const { return failure_; }

  // Each exchange is tried again, whole and re-stamped, when the computer
  // stalled it, up to kTries in all; `note` hears of each further try.
  //
  // getall; `clock` times it, for the writes after it (see late()).
  Reading ReadAll(const Clock& clock, const TryNote& note = {}) const;
  // `image` stamped with the clock the device should show when it takes
  // it, late() included, setall, then getall when `verify`, judged on
  // loads, clock and events: the image as sent with its verdict.
  Written WriteChecked(const TDeviceImage& image, const Clock& clock, bool verify,
                       const TryNote& note = {}) const;
  // settime with the computer's clock, then gettime when `verify`; when that
  // shows the clock landed a second or more after the fixed waits (a USB
  // adapter), a second settime stamped for the lateness, and its check.
  Verdict SyncTime(const Clock& clock, bool verify, const TryNote& note = {}) const;
  // Load `load` (1-4) switched, the other three sent as the device has them:
  // getstate, setstate, then getstate when `verify`. Without a valid first
  // answer nothing is sent, since the other three states are unknown.
  Verdict SetLoad(int load, bool on, const Clock& clock, bool verify,
                  const TryNote& note = {}) const;

 private:
  // How much later than its fixed waits a write's clock lands on this
  // port, as its last valid read or landed checked write showed: behind a
  // USB adapter seconds, which a write stamped for the fixed waits alone
  // would leave the device's clock behind the computer's.
  std::chrono::milliseconds late() const { return std::chrono::milliseconds(late_.load()); }
  void Learn(std::chrono::milliseconds late) const { late_.store(late.count()); }

  int number_ = 0;
  std::optional<OpenFailure> failure_ = OpenFailure::no_such_port;
  // Atomic: the exchanges run one at a time, but each on a worker's thread
  // while another thread holds the port.
  mutable std::atomic<std::chrono::milliseconds::rep> late_{0};
};

// Why the cominit that has just failed on this thread did, from what the
// system told the library.
OpenFailure LastOpenFailure();

}  // namespace exchange
