#pragma once

// The verdicts the writes share.

#include <QDateTime>
#include <chrono>
#include <vector>

#include "exchange/operations.h"

namespace exchange {

// No valid answer before the send; `sent`: the new values went out all the
// same.
Verdict NoAnswer(bool sent);

// A write that went out, judged by its read-back: unchecked unless
// `verify`, else by whether the read-back was valid and what differs.
Verdict Judged(bool verify, bool readBackValid, std::vector<WriteDifference> differences);

// How long ago `from` was by `clock`.
std::chrono::milliseconds Since(const QDateTime& from, const Clock& clock);

}  // namespace exchange
