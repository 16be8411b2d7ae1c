#pragma once

// The verdict on a write, from the read-back that follows it: the protocol
// has no acknowledgement, so a write is known to have landed only once the
// timer, read back, holds it.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/write_check.h"
#include "shared/exchange.h"

namespace timerctl::readwrite {

// A try whose write went out, judged by its read-back: `readBack` that
// call's result, `differences` what the timer holds otherwise.
shared::Try Checked(const shared::Link& link, const shared::Streams& io, bool again,
                    std::int32_t readBack, const std::vector<model::WriteDifference>& differences);

// How long ago `from` was by the environment's clock.
std::chrono::milliseconds Since(const QDateTime& from, const shared::Environment& environment);

}  // namespace timerctl::readwrite
