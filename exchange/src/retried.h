#pragma once

// An exchange made again, whole, while the computer stalls it.

#include "exchange/operations.h"

namespace exchange {

inline bool Stalled(const Reading& reading) {
  return !reading.valid && reading.error == ETIMEDOUT;
}
inline bool Stalled(const Verdict& verdict) {
  return verdict.stalled();
}
inline bool Stalled(const Written& written) {
  return written.verdict.stalled();
}
inline void CountTries(Reading& reading, int tries) {
  reading.tries = tries;
}
inline void CountTries(Verdict& verdict, int tries) {
  verdict.tries = tries;
}
inline void CountTries(Written& written, int tries) {
  written.verdict.tries = tries;
}

// `once()` until it did not stall, kTries at most; `note` hears of each try
// after the first.
template <typename Once>
auto Retried(const TryNote& note, const Once& once) {
  for (int attempt = 1;; ++attempt) {
    auto result = once();
    CountTries(result, attempt);
    if (!Stalled(result) || attempt == kTries) {
      return result;
    }
    if (note) {
      note(attempt + 1);
    }
  }
}

}  // namespace exchange
