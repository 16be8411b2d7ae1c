/*
 * Times a set operation and its optional read-back against one stamp and turns the result into a
 * Verdict. TimedWrite returns early through NoAnswer when the send fails, unless it broke off and
 * a read-back can still settle the matter; otherwise Judged picks the outcome.
 */
#include "judged.h"

#include <utility>

namespace exchange {

Verdict NoAnswer(bool sent) {
  return {Verdict::Outcome::no_answer, sent, {}};
}

Verdict Judged(bool verify, bool readBackValid, std::vector<WriteDifference> differences) {
  using Outcome = Verdict::Outcome;
  if (!verify) {
    return {Outcome::unchecked, true, {}};
  }
  if (!readBackValid) {
    return {Outcome::read_back_invalid, true, {}};
  }
  const Outcome outcome = differences.empty() ? Outcome::landed : Outcome::not_held;
  return {outcome, true, std::move(differences)};
}

bool BrokeOff(int error) {
  return error == ETIMEDOUT;
}

Verdict TimedWrite(const QDateTime& stamped, const Clock& clock, bool verify,
                   bool sendsAfterBadAnswer, const std::function<std::int32_t()>& send,
                   const std::function<std::int32_t()>& readBack,
                   const std::function<std::vector<WriteDifference>(const WriteTimes&)>& compare) {
  const auto since = [&] { return std::chrono::milliseconds(stamped.msecsTo(clock())); };
  WriteTimes times;
  times.sendStart = since();
  if (send() != 0) {
    if (!BrokeOff(errno)) {
      return NoAnswer(sendsAfterBadAnswer);
    }
    // Without a read-back nothing can tell how much of a broken-off send arrived, so it counts as
    // sent.
    if (!verify) {
      return NoAnswer(true);
    }
  }
  times.sendEnd = since();
  if (!verify) {
    return Judged(false, false, {});
  }
  times.readStart = since();
  const bool valid = readBack() == 0;
  times.readEnd = since();
  // compare runs even after an invalid read-back; Judged then drops the differences it found.
  return Judged(true, valid, compare(times));
}

}  // namespace exchange
