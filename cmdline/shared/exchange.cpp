#include "shared/exchange.h"

#include <optional>
#include <thread>

#include "model/port_list.h"
#include "shared/exchange_signals.h"
#include "shared/progress_line.h"

namespace timerctl::shared {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRetryPause{2000};

void Pause(const Environment& environment) {
  if (environment.pause) {
    environment.pause(kRetryPause);
  } else {
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace

namespace {

// The port did not open; the try, worth another when the port is held.
Try NotOpened(const Streams& io, int port, exchange::OpenFailure failure) {
  using exchange::OpenFailure;
  const std::string name = model::PortName(port);
  switch (failure) {
    case OpenFailure::in_use:
      Message(io, name + " is in use by another program");
      return {kExitExchangeFailed, true};
    case OpenFailure::no_such_port:
      Message(io, name + " does not open: there is no such port");
      break;
    case OpenFailure::no_access:
      Message(io, name +
                      " does not open: no access (is this user in the port's group, "
                      "often dialout?)");
      break;
    case OpenFailure::other:
      Message(io, name + " does not open");
      break;
  }
  return {kExitExchangeFailed, false};
}

}  // namespace

int NoValidAnswer(const Streams& io, int port, bool sent) {
  Message(io, "no valid answer from the timer on " + model::PortName(port) +
                  (sent ? " (the new values were sent all the same)" : "") +
                  ". Likely causes, the likeliest first: the timer is not connected, or not to "
                  "this port; this computer was too busy to keep the line's timing (try again, "
                  "or give --retry N). timerctl doctor --port " +
                  std::to_string(port) + " checks the port.");
  return kExitExchangeFailed;
}

// A busy computer can miss the line's timing in one exchange and keep it
// in the next, so a failed exchange is tried again whole.
int WithRetries(const Link& link, const Streams& io, const std::function<Try()>& exchange) {
  const int tries = 1 + link.retries;
  for (int attempt = 1;; ++attempt) {
    const Try result = exchange();
    if (result.status == kExitSuccess || !result.again || attempt == tries) {
      return result.status;
    }
    Message(io, "try " + std::to_string(attempt) + " of " + std::to_string(tries) +
                    " failed; trying again in " + std::to_string(kRetryPause.count() / 1000) +
                    " s");
    Pause(io.environment);
  }
}

Try OnOpenPort(const Link& link, const Streams& io,
               const std::function<Try(const exchange::Port&)>& exchange) {
  const exchange::Port port(link.port);
  if (const std::optional<exchange::OpenFailure> failure = port.failure()) {
    return NotOpened(io, link.port, *failure);
  }
  return exchange(port);
}

exchange::Clock ClockOf(const Environment& environment) {
  return [&environment] { return Now(environment); };
}

int ReadWholeImage(const Link& link, const Streams& io, TDeviceImage& image) {
  return WithRetries(link, io, [&] {
    return OnOpenPort(link, io, [&](const exchange::Port& port) -> Try {
      exchange::Reading reading;
      {
        const ExchangeSignals signalGuard(OnSignal::end_at_once, io.environment.progress);
        const ProgressLine progress(io.err, io.environment.progress,
                                    "reading " + model::PortName(link.port),
                                    exchange::least::ReadAll(), io.environment.columns);
        reading = port.ReadAll();
      }
      image = reading.image;
      return {reading.valid ? kExitSuccess : NoValidAnswer(io, link.port, false)};
    });
  });
}

}  // namespace timerctl::shared
