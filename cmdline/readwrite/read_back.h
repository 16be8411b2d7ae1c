#pragma once

// The verdict on a write, from the read-back that follows it: the protocol
// has no acknowledgement, so a write is known to have landed only once the
// timer, read back, holds it.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/write_check.h"
#include "shared/exchange.h"

namespace timerctl::readwrite {

// What a write and the read-back after it returned; the read-back is 0
// when it was not made.
struct SendResults {
  std::int32_t sent = 0;
  std::int32_t readBack = 0;
};

// Makes `send` and, when it returned 0 and `verify` is on, `readBack`, under
// one progress line `what` that counts up to the fixed waits of both.
SendResults SendAndReadBack(const shared::Streams& io, std::string what,
                            std::chrono::milliseconds sendWaits,
                            std::chrono::milliseconds readBackWaits, bool verify,
                            const std::function<std::int32_t()>& send,
                            const std::function<std::int32_t()>& readBack);

// A try whose write went out, judged by its read-back: `readBack` that
// call's result, `differences` what the timer holds otherwise.
shared::Try Checked(const shared::Link& link, const shared::Streams& io, bool again,
                    std::int32_t readBack, const std::vector<model::WriteDifference>& differences);

// How long ago `from` was by the environment's clock.
std::chrono::milliseconds Since(const QDateTime& from, const shared::Environment& environment);

}  // namespace timerctl::readwrite
