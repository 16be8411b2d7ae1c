#pragma once

// One try of a write as write, sync-time and set-load make it: the port
// held, the signals held until it ends, one progress line, and the verdict
// said as a message and an exit status.

#include <chrono>
#include <functional>
#include <string>

#include "exchange/port.h"
#include "shared/exchange.h"

namespace timerctl::readwrite {

// `write` on the port of `link`, under a progress line `what` that counts
// up to `least`.
shared::Try WriteTry(
    const shared::Link& link, const shared::Streams& io, const std::string& what,
    std::chrono::milliseconds least,
    const std::function<exchange::Verdict(const exchange::Port&, const exchange::TryNote&)>& write);

}  // namespace timerctl::readwrite
