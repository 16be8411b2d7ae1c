#include "shared/exchange.h"

#include <thread>

#include "shared/exchange_cost.h"
#include "shared/exchange_signals.h"
#include "shared/port_session.h"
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

std::string PortName(int port) {
  return "COM" + std::to_string(port);
}

int NotOpened(const Streams& io, int port) {
  Message(io, PortName(port) + " does not open (no such port, in use, or no access)");
  return kExitExchangeFailed;
}

int NoValidAnswer(const Streams& io, int port, bool sent) {
  Message(io, "no valid answer from the timer on " + PortName(port) +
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

int ReadWholeImage(const Link& link, const Streams& io, TDeviceImage& image) {
  return WithRetries(link, io, [&]() -> Try {
    PortSession session(link.port);
    if (!session.opened()) {
      return {NotOpened(io, link.port), false};
    }
    std::int32_t result = 0;
    {
      const ExchangeSignals signalGuard(OnSignal::end_at_once, io.environment.progress);
      ProgressLine progress(io.err, io.environment.progress, "reading " + PortName(link.port),
                            GetAllCost().waits, io.environment.columns);
      result = getall(&image);
    }
    return {result == 0 ? kExitSuccess : NoValidAnswer(io, link.port, false)};
  });
}

}  // namespace timerctl::shared
