/*
 * Takes an exchange request to a final status: picks the port, makes a try, and repeats it after a
 * pause while the failure is worth it. TryOnce opens the port, then sets the signal guard, then
 * shows the progress line around the call, and turns the result into a message and a status
 * through the two Said overloads. Two kinds of retry are nested: the exchange layer's own,
 * reported through the progress line, and the whole tries counted in RunExchange, each of which
 * opens the port anew.
 */
#include "shared/run_exchange.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <thread>

#include "model/port_list.h"
#include "shared/default_port.h"
#include "shared/progress_line.h"
#include "shared/write_check_text.h"

namespace timerctl::shared {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRetryPause{2000};

// A pause set in the environment takes the place of the real sleep.
void Pause(const Environment& environment) {
  if (environment.pause) {
    environment.pause(kRetryPause);
  } else {
    std::this_thread::sleep_for(kRetryPause);
  }
}

// One try: its exit status, and whether a failure is worth trying again.
struct Try {
  int status = kExitSuccess;
  // Matters only beside a failure: RunExchange tests for success first.
  bool again = true;
};

// The port did not open; the try, worth another when the port is held.
Try NotOpened(const Streams& io, const std::string& name, exchange::OpenFailure failure) {
  using exchange::OpenFailure;
  // The cases that break share the return below, which stops RunExchange however many tries are
  // left.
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

// The timer gave no valid answer, the library said why (`error`, after
// `tries`). `sent`: what the command set out to write has gone to the line
// all the same.
int NoValidAnswer(const Streams& io, int port, bool sent, int error, int tries) {
  Message(io, "no valid answer from the timer on " + model::PortName(port) +
                  (sent ? " (the new values were sent all the same)" : "") + ": " +
                  WhyNoValidAnswer(port, error, tries) + ". timerctl doctor --port " +
                  std::to_string(port) + " checks the port.");
  return kExitExchangeFailed;
}

// An unchecked write counts as a success, without a message. The failures named here leave `again`
// alone, so RunExchange may send the whole write once more.
int Said(const Streams& io, int port, const exchange::Verdict& verdict) {
  using Outcome = exchange::Verdict::Outcome;
  const std::string name = model::PortName(port);
  switch (verdict.outcome) {
    case Outcome::landed:
    case Outcome::unchecked:
      return kExitSuccess;
    case Outcome::no_answer:
      return NoValidAnswer(io, port, verdict.sent, verdict.error, verdict.tries);
    case Outcome::read_back_invalid:
      Message(io, "no valid answer from the timer on " + name +
                      " when reading back what was written: it may hold part of it (" +
                      WhyNoValidAnswer(port, verdict.error, verdict.tries) + "); write again");
      return kExitExchangeFailed;
    case Outcome::not_held:
      Message(io, "the timer on " + name + " does not hold all that was written (" +
                      DifferencesText(verdict.differences) + ")" +
                      (verdict.error == ETIMEDOUT
                           ? ": this computer was too busy to keep the timer's timing"
                           : "") +
                      ": write again");
      return kExitExchangeFailed;
  }
  // The switch has no default, so an outcome it does not name ends here, as a failure.
  return kExitExchangeFailed;
}

int Said(const Streams& io, int port, const exchange::Reading& reading) {
  return reading.valid ? kExitSuccess
                       : NoValidAnswer(io, port, false, reading.error, reading.tries);
}

// `what` with the port's name in place of "{port}".
std::string Line(std::string what, const std::string& name) {
  // Only the first "{port}" is replaced: "reading {port}" with COM1 becomes "reading COM1". A text
  // without it comes back unchanged.
  static constexpr std::string_view kPort = "{port}";
  if (const std::size_t at = what.find(kPort); at != std::string::npos) {
    what.replace(at, kPort.size(), name);
  }
  return what;
}

Try TryOnce(const ExchangeRequest& request, int port, const Streams& io, Ran& ran) {
  const std::string name = model::PortName(port);
  // Declared before the signal guard and so destroyed after it: the former signal actions are back
  // before the port object goes.
  const exchange::Port held(port);
  if (const std::optional<exchange::OpenFailure> failure = held.failure()) {
    return NotOpened(io, name, *failure);
  }
  const ExchangeSignals signalGuard(request.onSignal, io.environment.progress);
  Exchanged exchanged;
  {
    // In a block of its own, so that the line is erased and its thread joined before Said gives
    // its message.
    ProgressLine progress(io.err, io.environment.progress, Line(request.what, name), request.least,
                          io.environment.columns);
    exchanged = request.call(
        held, [&io] { return Now(io.environment); },
        [&](int attempt) { progress.Retry(attempt, exchange::kTries); });
  }
  // Taken even from an invalid reading, so the image counts only beside a status of success. After
  // a write it stays zeroed.
  if (const auto* reading = std::get_if<exchange::Reading>(&exchanged)) {
    ran.image = reading->image;
  }
  const int status =
      std::visit([&](const auto& outcome) { return Said(io, port, outcome); }, exchanged);
  // Held has to be asked within this try, since the next guard sets the count back to 0. One held
  // signal makes `again` false, even with tries left.
  return {status, !signalGuard.Held()};
}

}  // namespace

// `tries` comes from the reading or verdict, so it counts the tries inside one exchange, not those
// of RunExchange. It shows only in the ETIMEDOUT text, and only above 1.
std::string WhyNoValidAnswer(int port, int error, int tries) {
  const std::string name = model::PortName(port);
  switch (error) {
    case ETIMEDOUT:
      return "this computer was too busy: it held the exchange up longer than the timer waits" +
             std::string(tries > 1 ? ", on each of " + std::to_string(tries) + " tries" : "") +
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

ExchangeRequest ReadAllRequest() {
  return {"reading {port}", exchange::least::ReadAll(), OnSignal::end_at_once,
          [](const exchange::Port& port, const exchange::Clock& clock,
             const exchange::TryNote& note) -> Exchanged { return port.ReadAll(clock, note); }};
}

// A busy computer can miss the line's timing in one exchange and keep it
// in the next, so a failed exchange is tried again whole.
Ran RunExchange(const ExchangeRequest& request, const ExchangeOptions& options, const Streams& io) {
  // Chosen once, before the loop, so that each try uses the same port. A problem here ends as a
  // usage error, with no port opened.
  const PortChoice choice = ChoosePort(options.port.Given());
  if (!choice.problem.empty()) {
    io.err << "timerctl: " << choice.problem << '\n' << std::flush;
    return {kExitUsage};
  }
  // With options.retry at 2 there are at most three tries, with pauses after the first and second
  // only.
  const int tries = 1 + options.retry;
  Ran ran;
  for (int attempt = 1;; ++attempt) {
    const Try result = TryOnce(request, choice.port, io, ran);
    ran.status = result.status;
    if (result.status == kExitSuccess || !result.again || attempt == tries) {
      return ran;
    }
    // The division gives whole seconds: 2000 ms prints as 2, and a fraction would be dropped.
    Message(io, "try " + std::to_string(attempt) + " of " + std::to_string(tries) +
                    " failed; trying again in " + std::to_string(kRetryPause.count() / 1000) +
                    " s");
    Pause(io.environment);
  }
}

}  // namespace timerctl::shared
