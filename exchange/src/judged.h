#pragma once

// The verdicts the writes share, and the timed send and read-back of the
// two that set the clock.

#include <QDateTime>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "exchange/operations.h"

namespace exchange {

// No valid answer before the send; `sent`: the new values went out all the
// same.
Verdict NoAnswer(bool sent);

// A set operation that failed may still have changed the device: one that
// the machine stalled in may have broken off part-way through its send.
// Only the device, read back, tells.
bool BrokeOff(int error);

// A write that went out, judged by its read-back: unchecked unless
// `verify`, else by whether the read-back was valid and what differs.
Verdict Judged(bool verify, bool readBackValid, std::vector<WriteDifference> differences);

// `send` and, when it had a valid answer (or broke off) and `verify` is on,
// `readBack`, each timed by `clock` from `stamped`, the moment the sent
// clock was stamped for; `compare` then names what the device holds
// otherwise. `sendsAfterBadAnswer`: the send goes out after an answer that
// was not valid, as setall's does.
Verdict TimedWrite(const QDateTime& stamped, const Clock& clock, bool verify,
                   bool sendsAfterBadAnswer, const std::function<std::int32_t()>& send,
                   const std::function<std::int32_t()>& readBack,
                   const std::function<std::vector<WriteDifference>(const WriteTimes&)>& compare);

}  // namespace exchange
