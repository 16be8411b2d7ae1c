/*
 * Makes one try of a write on an opened port and reports how it ended. WriteTry opens the port,
 * holds signals, shows progress and calls the given write; Said then turns the verdict into a
 * message and an exit status. The Try that comes out tells a retry loop whether another go makes
 * sense.
 */
#include "readwrite/write_try.h"

#include <cerrno>

#include "model/port_list.h"
#include "readwrite/write_check_text.h"
#include "shared/exchange_signals.h"
#include "shared/progress_line.h"

namespace timerctl::readwrite {
namespace {

using shared::kExitExchangeFailed;
using shared::kExitSuccess;
using shared::Message;
using shared::Streams;

// Prints nothing when the write landed or was not checked: both count as success.
int Said(const Streams& io, int port, const exchange::Verdict& verdict) {
  using Outcome = exchange::Verdict::Outcome;
  switch (verdict.outcome) {
    case Outcome::landed:
    case Outcome::unchecked:
      return kExitSuccess;
    case Outcome::no_answer:
      return shared::NoValidAnswer(io, port, verdict.sent, verdict.error, verdict.tries);
    case Outcome::read_back_invalid:
      Message(io, "no valid answer from the timer on " + model::PortName(port) +
                      " when reading back what was written: it may hold part of it (" +
                      shared::WhyNoValidAnswer(port, verdict.error, verdict.tries) +
                      "); write again");
      return kExitExchangeFailed;
    // With ETIMEDOUT the reason is put between the differences and the advice, as in "(row 14:
    // action on, sent off): this computer was too busy to keep the timer's timing: write again".
    case Outcome::not_held:
      Message(io, "the timer on " + model::PortName(port) +
                      " does not hold all that was written (" +
                      DifferencesText(verdict.differences) + ")" +
                      (verdict.error == ETIMEDOUT
                           ? ": this computer was too busy to keep the timer's timing"
                           : "") +
                      ": write again");
      return kExitExchangeFailed;
  }
  // Reached only by a value outside the enumerators, which then counts as a failure.
  return kExitExchangeFailed;
}

}  // namespace

shared::Try WriteTry(const shared::Link& link, const Streams& io, const std::string& what,
                     std::chrono::milliseconds least,
                     const std::function<exchange::Verdict(const exchange::Port&,
                                                           const exchange::TryNote&)>& write) {
  return shared::OnOpenPort(link, io, [&](const exchange::Port& port) -> shared::Try {
    // Declared ahead of the verdict and outside the inner block, so the guard still stands when
    // Held() is asked below.
    const shared::ExchangeSignals signalGuard(shared::OnSignal::finish_write,
                                              io.environment.progress);
    // Kept outside the block that follows: the progress line has to end before Said prints, while
    // the verdict is still needed.
    exchange::Verdict verdict;
    {
      shared::ProgressLine progress(io.err, io.environment.progress, what, least,
                                    io.environment.columns);
      verdict = write(port, [&](int attempt) { progress.Retry(attempt, exchange::kTries); });
    }
    // A signal held during the write asked for the end: no try after it.
    return {Said(io, link.port, verdict), !signalGuard.Held()};
  });
}

}  // namespace timerctl::readwrite
