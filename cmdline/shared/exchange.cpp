/*
 * Opens the port, runs an exchange on it, explains a failure and repeats it where that can help.
 * WithRetries is the outer loop: it calls a function that makes one Try, usually through
 * OnOpenPort, and decides from the status and the `again` flag whether to go on. ReadWholeImage
 * shows the full path, with the read's own attempts nested inside each Try. Messages go out as
 * failures happen, so callers have only the status left to handle.
 */
#include "shared/exchange.h"

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "model/port_list.h"
#include "shared/exchange_signals.h"
#include "shared/progress_line.h"

namespace timerctl::shared {
namespace {

using std::chrono::milliseconds;

// Must stay a whole number of seconds, because the retry message divides it by 1000: 2000 ms is
// announced as "2 s".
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
  // Only a port in use can come free by waiting, so that case alone returns with `again` true; the
  // others fall through to the final return.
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

// `error` is an errno value as the exchange reported it. Values without a case of their own, 0
// included, get the general answer about the connection.
std::string WhyNoValidAnswer(int port, int error, int tries) {
  const std::string name = model::PortName(port);
  switch (error) {
    case ETIMEDOUT:
      return "this computer was too busy: it held the exchange up longer than the timer waits, " +
             std::string(tries > 1 ? "on each of " + std::to_string(tries) + " tries" : "") +
             "; try again when it is less busy";
    case ENXIO:
      return "nothing answers there (CTS never went high): the timer is not connected to " + name +
             ", or has no power";
    case EPROTO:
      return name +
             " does not carry CTS (every bit read 1): a USB CDC-ACM adapter (cdc_acm: CH343, "
             "CH9102, microcontroller-based ones) cannot drive the timer; use an adapter with "
             "an FTDI, CP210x, PL2303 or CH340 chip that brings out DTR, RTS and CTS";
    case EILSEQ:
      return "what came back was garbled (wrong marker or end mark): check the cable and that "
             "the adapter brings out DTR, RTS and CTS";
    case EIO:
      return name + " went away during the exchange (an adapter unplugged?)";
    case EBUSY:
      return "another exchange in this program holds the library";
    case EBADF:
      return name + " is not open";
    default:
      return "the timer is not connected, or not to this port";
  }
}

// `sent` changes only the message: the status is a failure even though the new values went out.
int NoValidAnswer(const Streams& io, int port, bool sent, int error, int tries) {
  Message(io, "no valid answer from the timer on " + model::PortName(port) +
                  (sent ? " (the new values were sent all the same)" : "") + ": " +
                  WhyNoValidAnswer(port, error, tries) + ". timerctl doctor --port " +
                  std::to_string(port) + " checks the port.");
  return kExitExchangeFailed;
}

// A busy computer can miss the line's timing in one exchange and keep it
// in the next, so a failed exchange is tried again whole.
int WithRetries(const Link& link, const Streams& io, const std::function<Try()>& exchange) {
  // The retries come on top of the first try: with 2 retries there are 3 tries and at most 2
  // pauses.
  const int tries = 1 + link.retries;
  // The loop has no condition of its own; the check inside ends it at the last try at the latest.
  // That needs `retries` to be 0 or more, since with -1 `attempt` would never equal `tries`.
  for (int attempt = 1;; ++attempt) {
    const Try result = exchange();
    // Success is tested first, so a Try that succeeded may leave `again` at true.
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
  // A new Port is made for each call and lives until `exchange` returns, so a retry opens the port
  // afresh and `exchange` must not keep the reference.
  const exchange::Port port(link.port);
  if (const std::optional<exchange::OpenFailure> failure = port.failure()) {
    return NotOpened(io, link.port, *failure);
  }
  return exchange(port);
}

// The clock holds a reference, not a copy: `environment` must outlive it. The time is taken anew
// at each call.
exchange::Clock ClockOf(const Environment& environment) {
  return [&environment] { return Now(environment); };
}

int ReadWholeImage(const Link& link, const Streams& io, TDeviceImage& image) {
  return WithRetries(link, io, [&] {
    return OnOpenPort(link, io, [&](const exchange::Port& port) -> Try {
      // Declared outside the block so that the progress line and the signal guard are gone before
      // a failure message is printed.
      exchange::Reading reading;
      {
        const ExchangeSignals signalGuard(OnSignal::end_at_once, io.environment.progress);
        ProgressLine progress(io.err, io.environment.progress,
                              "reading " + model::PortName(link.port), exchange::least::ReadAll(),
                              io.environment.columns);
        // These attempts belong to one Try and show on the progress line; the retries the user
        // asked for repeat the whole lambda, opening the port again.
        reading = port.ReadAll([&](int attempt) { progress.Retry(attempt, exchange::kTries); });
      }
      // The caller's image is overwritten even by an invalid reading, so it may be used only when
      // the returned status is success.
      image = reading.image;
      // `again` keeps its default of true, so an invalid reading is worth another try.
      return {reading.valid ? kExitSuccess
                            : NoValidAnswer(io, link.port, false, reading.error, reading.tries)};
    });
  });
}

}  // namespace timerctl::shared
