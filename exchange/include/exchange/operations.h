#pragma once

// What the port's exchanges (port.h) hand back, and the least each takes.

#include <QDateTime>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "exchange/write_check.h"
#include "lanvik.h"

namespace exchange {

// The computer's clock: what a write stamps, and what tells how far the
// device's clock has run by the read-back.
using Clock = std::function<QDateTime()>;

// An exchange the computer stalled in (the library's ETIMEDOUT: it held the
// library up past the device's limit) is made again, re-stamped, up to this
// many tries in all within one call: such stalls come and go with the
// machine's load.
inline constexpr int kTries = 3;
// Told the number of the try about to begin, from the second on.
using TryNote = std::function<void(int attempt)>;

// What a read received, valid or not (all zero when nothing answered).
struct Reading {
  bool valid = false;
  TDeviceImage image{};
  // errno of the getall that failed; 0 when valid.
  int error = 0;
  int tries = 1;
};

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
  // The new values went to the line all the same, as errno tells of the
  // failed set call: setall sends after an answer it received whole but
  // judged wrong, and a call the machine stalled in may have broken off
  // part-way through its send; nothing is sent by a set call of a part
  // after a failed read.
  bool sent = false;
  std::vector<WriteDifference> differences;
  // errno of the library call that failed (ETIMEDOUT: the computer stalled
  // the exchange); 0 when none did.
  int error = 0;
  int tries = 1;

  bool done() const { return outcome == Outcome::landed || outcome == Outcome::unchecked; }
  // Worth another try: it failed because the computer stalled it.
  bool stalled() const { return !done() && error == ETIMEDOUT; }
};

// A whole image written: as it went out, stamped with the clock the device
// should show when it took it, and how the write ended.
struct Written {
  TDeviceImage image{};
  Verdict verdict;
};

// The least each exchange takes, the sum of its calls' fixed waits.
namespace least {
using std::chrono::milliseconds;
inline constexpr milliseconds kGetAll{LANVIK_GETALL_MS};
inline constexpr milliseconds kSetAll{LANVIK_SETALL_MS};
inline constexpr milliseconds kGetHead{LANVIK_GETSTATE_MS};
inline constexpr milliseconds kSetHead{LANVIK_SETSTATE_MS};
inline constexpr milliseconds kNone{0};

constexpr milliseconds ReadAll() {
  return kGetAll;
}
constexpr milliseconds WriteChecked(bool verify) {
  return kSetAll + (verify ? kGetAll : kNone);
}
constexpr milliseconds SyncTime(bool verify) {
  return kSetHead + (verify ? kGetHead : kNone);
}
constexpr milliseconds SetLoad(bool verify) {
  return kGetHead + kSetHead + (verify ? kGetHead : kNone);
}
}  // namespace least

}  // namespace exchange
