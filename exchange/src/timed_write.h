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

// A write's halves, each a library call that returns 0 or -1, and what
// the device held otherwise than was sent, told how long each half took.
struct WriteSteps {
  std::function<std::int32_t()> send;
  std::function<std::int32_t()> readBack;
  std::function<std::vector<WriteDifference>(const WriteTimes&)> compare;
};

// `send` and, when it had a valid answer and `verify` is on, `readBack`,
// each timed by `clock` from `stamped`; unchecked unless `verify`, else
// judged by whether the read-back was valid and what `compare` names.
Verdict TimedWrite(const QDateTime& stamped, const Clock& clock, bool verify,
                   const WriteSteps& steps);

}  // namespace exchange
