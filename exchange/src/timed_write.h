#pragma once

// The one transaction every write makes: its set operation sent and, when
// asked, the device read back at once, each half timed from the moment the
// sent clock was stamped for, then judged into a verdict.

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <vector>

#include "exchange/operations.h"

namespace exchange {

// No valid answer before the send; `sent`: the new values went out all the
// same.
Verdict NoAnswer(bool sent);

// A set call that the machine stalled in stopped at once, but it may have
// been part-way through its send: only the device, read back, tells whether
// it took any of it.
bool BrokeOff(int error);

// Whether a set call that failed, leaving `error` in errno, sent its values
// all the same. Only setall (`whole`) sends after an answer it received in
// full but judged wrong (nothing attached, no CTS, a garbled image); a call
// that broke off may have sent a part; a lost or busy port sends nothing,
// nor do settime, setstate and setalarm after a failed read. errno 0 is a
// library that does not say why, and sends after every receive, whatever it
// was.
bool SentAfterFailure(bool whole, int error);

// A write's halves, each a library call that returns 0 or -1, and what
// the device held otherwise than was sent, told how long each half took.
struct WriteSteps {
  std::function<std::int32_t()> send;
  std::function<std::int32_t()> readBack;
  std::function<std::vector<WriteDifference>(const WriteTimes&)> compare;
  // `send` is setall (see SentAfterFailure).
  bool whole = false;
};

// `send` and, when it had a valid answer (or broke off) and `verify` is on,
// `readBack`,
// each timed by `clock` from `stamped`; unchecked unless `verify`, else
// judged by whether the read-back was valid and what `compare` names.
Verdict TimedWrite(const QDateTime& stamped, const Clock& clock, bool verify,
                   const WriteSteps& steps);

}  // namespace exchange
