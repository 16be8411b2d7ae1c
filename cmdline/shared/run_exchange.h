#pragma once

// The one way every command talks to the timer. A command says what it
// does; this chooses the port (--port, else the timer program's), holds it
// for each try, holds the signals or not, shows the progress line, tries
// again as --retry asks, and says how it ended as a message and an exit
// status.

#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include "exchange/port.h"
#include "lanvik.h"
#include "shared/command.h"
#include "shared/exchange_signals.h"
#include "shared/exit_status.h"
#include "shared/streams.h"

namespace timerctl::shared {

// What one exchange gives back: what a read received, or how a write ended.
using Exchanged = std::variant<exchange::Reading, exchange::Verdict>;

struct ExchangeRequest {
  // The progress line's words, "{port}" where the port's name goes.
  std::string what;
  // The least the exchange takes, which the progress line counts up to.
  std::chrono::milliseconds least{0};
  // A read ends at once; a write is finished first (see exchange_signals.h).
  OnSignal onSignal = OnSignal::end_at_once;
  // The exchange on the port held, with the computer's clock; `note` hears
  // of each further try the exchange layer makes of it after a stall.
  std::function<Exchanged(const exchange::Port&, const exchange::Clock&, const exchange::TryNote&)>
      call;
};

struct Ran {
  int status = kExitSuccess;
  // What the read received, when the exchange is one and it succeeded.
  TDeviceImage image{};
};

// Why an exchange on `port` had no valid answer, from the library's errno,
// after `tries`.
std::string WhyNoValidAnswer(int port, int error, int tries);

// getall, as read and plan make it.
ExchangeRequest ReadAllRequest();

// `request` on the port `options` choose, tried again as often as they
// say while a failure is worth another try: a port held by another
// program, a timer that did not answer, and not after a signal held during
// a write, which asked for the end.
Ran RunExchange(const ExchangeRequest& request, const ExchangeOptions& options, const Streams& io);

}  // namespace timerctl::shared
