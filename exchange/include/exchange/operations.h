#pragma once

// The exchanges both front ends make, each one call: a read of everything,
// and the three writes, each stamped, sent, read back and judged. Each is in
// a file of its own, so that a program links the library functions it uses
// and no others (the window imports four). The protocol has no
// acknowledgement: a set operation's result says only that the image
// received before the send was valid and the send went out whole, so a write is known to have
// landed only once the device, read back, holds it. The calls block for the library's fixed waits
// and more; run them off any thread that must stay responsive.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "exchange/port.h"
#include "exchange/write_check.h"
#include "lanvik.h"

namespace exchange {

// The computer's clock: what a write stamps, and what tells how far the
// device's clock has run by the read-back.
using Clock = std::function<QDateTime()>;

// What a read received, valid or not (all zero when nothing answered).
struct Reading {
  bool valid = false;
  TDeviceImage image{};
};

Reading read_all(const Port& port);

// How a write ended.
struct Verdict {
  enum class Outcome : std::uint8_t {
    landed,             // read back: the device holds all that was sent
    unchecked,          // sent, and not read back as asked
    no_answer,          // no valid answer before the send; `sent` says whether it went out
    read_back_invalid,  // sent, but the read-back had no valid answer: it may hold part
    not_held,           // read back: the device holds other values, `differences`
  };

  Outcome outcome = Outcome::no_answer;
  // The new values went to the line (setall sends after an answer that was
  // not valid; settime and setstate send nothing then).
  bool sent = false;
  std::vector<WriteDifference> differences;

  bool done() const { return outcome == Outcome::landed || outcome == Outcome::unchecked; }
};

// A write's image stamped with the clock the device should show when it
// takes it, and the computer's time that clock was stamped for.
struct StampedImage {
  TDeviceImage image{};
  QDateTime stamped;
};

StampedImage stamp(TDeviceImage image, const Clock& clock);

// setall, then getall when `verify`, judged on loads, clock and events.
Verdict write_checked(const Port& port, const StampedImage& write, const Clock& clock, bool verify);
// settime with the computer's clock, then gettime when `verify`; when that
// shows the clock landed a second or more after the fixed waits (a USB
// adapter), a second settime stamped for the lateness, and its check.
Verdict sync_time(const Port& port, const Clock& clock, bool verify);
// Load `load` (1-4) switched, the other three sent as the device has them:
// getstate, setstate, then getstate when `verify`. Without a valid first
// answer nothing is sent, since the other three states are unknown.
Verdict set_load(const Port& port, int load, bool on, bool verify);

// The least each exchange takes, the sum of its calls' fixed waits.
namespace least {
using std::chrono::milliseconds;
inline constexpr milliseconds kGetAll{LANVIK_GETALL_MS};
inline constexpr milliseconds kSetAll{LANVIK_SETALL_MS};
inline constexpr milliseconds kGetHead{LANVIK_GETSTATE_MS};
inline constexpr milliseconds kSetHead{LANVIK_SETSTATE_MS};
inline constexpr milliseconds kNone{0};
}  // namespace least

constexpr std::chrono::milliseconds read_all_time() {
  return least::kGetAll;
}
constexpr std::chrono::milliseconds write_checked_time(bool verify) {
  return least::kSetAll + (verify ? least::kGetAll : least::kNone);
}
constexpr std::chrono::milliseconds sync_time_time(bool verify) {
  return least::kSetHead + (verify ? least::kGetHead : least::kNone);
}
constexpr std::chrono::milliseconds set_load_time(bool verify) {
  return least::kGetHead + least::kSetHead + (verify ? least::kGetHead : least::kNone);
}

}  // namespace exchange
