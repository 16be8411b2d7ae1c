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

std::chrono::milliseconds Since(const QDateTime& from, const Clock& clock) {
  return std::chrono::milliseconds(from.msecsTo(clock()));
}

}  // namespace exchange
