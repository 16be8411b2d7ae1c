#pragma once

// The verdicts the writes share, and the timed send and read-back of the
// two that set the clock.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "exchange/operations.h"

namespace exchange {

// No valid answer before the send; `sent`: the new values went out all the
// same.
Verdict NoAnswer(bool sent);

// A write that went out, judged by its read-back: unchecked unless
// `verify`, else by whether the read-back was valid and what differs.
Verdict Judged(bool verify, bool readBackValid, std::vector<WriteDifference> differences);

// Whether a set call that failed, leaving `error` in errno, sent its values
// all the same. Only setall (`whole`) sends after an answer it received in
// full but judged wrong (nothing attached, no CTS, a garbled image); a
// stall, a lost or busy port sends nothing more, nor do settime, setstate
// and setalarm, which send only after a valid read. errno 0 is a library
// that does not say why, and sends after every receive.
bool SentAfterFailure(bool whole, int error);

// `send` and, when it had a valid answer and `verify` is on, `readBack`,
// each timed by `clock` from `stamped`, the moment the sent clock was
// stamped for; `compare` then names what the device holds otherwise.
// `whole`: `send` is setall (see SentAfterFailure).
Verdict TimedWrite(const QDateTime& stamped, const Clock& clock, bool verify, bool whole,
                   const std::function<std::int32_t()>& send,
                   const std::function<std::int32_t()>& readBack,
                   const std::function<std::vector<WriteDifference>(const WriteTimes&)>& compare);

}  // namespace exchange
