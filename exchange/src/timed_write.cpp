/*
 * Runs a write's send and, when asked, its read-back, timing both from one stamp, and folds the
 * result into a Verdict. A failed send returns at once through NoAnswer, unless it broke off and
 * verify is on: then the read-back decides what the device took.
 */
#include "timed_write.h"

#include <cerrno>
#include <chrono>
#include <utility>

namespace exchange {

Verdict NoAnswer(bool sent) {
  return {Verdict::Outcome::no_answer, sent, {}};
}

bool BrokeOff(int error) {
  return error == ETIMEDOUT;
}

bool SentAfterFailure(bool whole, int error) {
  return error == 0 || BrokeOff(error) ||
         (whole && (error == EILSEQ || error == ENXIO || error == EPROTO));
}

Verdict TimedWrite(const QDateTime& stamped, const Clock& clock, bool verify,
                   const WriteSteps& steps) {
  using Outcome = Verdict::Outcome;
  const auto since = [&] { return std::chrono::milliseconds(stamped.msecsTo(clock())); };
  WriteTimes times;
  times.sendStart = since();
  // Cleared so that 0 after a failed send means the library gave no reason, a case
  // SentAfterFailure counts as sent.
  errno = 0;
  int error = 0;
  if (steps.send() != 0) {
    error = errno;
    if (!verify || !BrokeOff(error)) {
      Verdict verdict = NoAnswer(SentAfterFailure(steps.whole, error));
      verdict.error = error;
      return verdict;
    }
  }
  times.sendEnd = since();
  if (!verify) {
    return {Outcome::unchecked, true, {}, 0};
  }
  times.readStart = since();
  errno = 0;
  const bool valid = steps.readBack() == 0;
  // Taken before the clock is read: reading it may leave errno changed.
  const int readError = valid ? 0 : errno;
  times.readEnd = since();
  if (!valid) {
    return {Outcome::read_back_invalid, true, {}, readError};
  }
  std::vector<WriteDifference> differences = steps.compare(times);
  const Outcome outcome = differences.empty() ? Outcome::landed : Outcome::not_held;
  // error is 0 after a send that succeeded and ETIMEDOUT after one that broke off, even when the
  // values landed.
  return {outcome, true, std::move(differences), error};
}

}  // namespace exchange
