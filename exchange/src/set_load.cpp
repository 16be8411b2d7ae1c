/*
 * Switches one load by reading all four states, changing one and sending the four back, as the set
 * call takes them together. A failed first read ends the try before anything is sent; a stalled
 * try is repeated from that read on.
 */
#include <cerrno>

#include "exchange/port.h"
#include "retried.h"
#include "timed_write.h"

namespace exchange {

Verdict Port::SetLoad(int load, bool on, const Clock& clock, bool verify,
                      const TryNote& note) const {
  return Retried(note, [&] {
    const QDateTime start = clock();
    TDeviceImage wanted{};
    std::uint8_t* loads = wanted.loads;
    errno = 0;
    if (getstate(&loads[0], &loads[1], &loads[2], &loads[3]) != 0) {
      Verdict verdict = NoAnswer(false);
      verdict.error = errno;
      return verdict;
    }
    // load counts from 1 to 4, so load 3 changes loads[2].
    loads[load - 1] = on ? 1 : 0;
    TDeviceImage held{};
    return TimedWrite(
        start, clock, verify,
        {[&] { return lanvik_setstate(loads[0], loads[1], loads[2], loads[3]); },
         [&] { return getstate(&held.loads[0], &held.loads[1], &held.loads[2], &held.loads[3]); },
         [&](const WriteTimes&) { return CompareLoads(wanted, held); }});
  });
}

}  // namespace exchange
