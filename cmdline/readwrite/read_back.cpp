/*
 * Runs a write together with its optional read-back, then turns the outcome into a message and an
 * exit status. SendAndReadBack yields two result codes, 0 meaning success; Checked takes the
 * second of them, with the differences found, and builds the Try. No state is kept between the
 * calls.
 */
#include "readwrite/read_back.h"

#include <utility>

#include "readwrite/write_check_text.h"
#include "shared/progress_line.h"

namespace timerctl::readwrite {
namespace {

using shared::kExitExchangeFailed;
using shared::kExitSuccess;
using shared::Message;
using shared::PortName;
using shared::Streams;

int NotHeld(const Streams& io, int port, const std::vector<model::WriteDifference>& differences) {
  Message(io, "the timer on " + PortName(port) + " does not hold all that was written (" +
                  DifferencesText(differences) + "): write again");
  return kExitExchangeFailed;
}

int ReadBackInvalid(const Streams& io, int port) {
  Message(io, "no valid answer from the timer on " + PortName(port) +
                  " when reading back what was written: it may hold part of it; write again");
  return kExitExchangeFailed;
}

}  // namespace

SendResults SendAndReadBack(const Streams& io, std::string what,
                            std::chrono::milliseconds sendWaits,
                            std::chrono::milliseconds readBackWaits, bool verify,
                            const std::function<std::int32_t()>& send,
                            const std::function<std::int32_t()>& readBack) {
  // The progress line lives until this function returns, so it is gone before Checked prints a
  // message.
  const shared::ProgressLine progress(io.err, io.environment.progress, std::move(what),
                                      verify ? sendWaits + readBackWaits : sendWaits,
                                      io.environment.columns);
  SendResults results;
  results.sent = send();
  // A failed send leaves readBack at 0, which Checked would take for a valid read-back, so `sent`
  // has to be looked at first.
  if (results.sent == 0 && verify) {
    results.readBack = readBack();
  }
  return results;
}

shared::Try Checked(const shared::Link& link, const Streams& io, bool again, std::int32_t readBack,
                    const std::vector<model::WriteDifference>& differences) {
  // Without a valid read-back the differences mean nothing, so they are not looked at.
  if (readBack != 0) {
    return {ReadBackInvalid(io, link.port), again};
  }
  return {differences.empty() ? kExitSuccess : NotHeld(io, link.port, differences), again};
}

// Negative when `from` lies after the environment's present time, as when the clock was set back
// in between.
std::chrono::milliseconds Since(const QDateTime& from, const shared::Environment& environment) {
  return std::chrono::milliseconds(from.msecsTo(shared::Now(environment)));
}

}  // namespace timerctl::readwrite
