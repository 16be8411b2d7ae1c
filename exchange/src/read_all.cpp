/*
 * Reads the whole device image, again while the read stalls, and passes each valid read's lateness
 * to Learn.
 */
#include <cerrno>

#include "exchange/port.h"
#include "exchange/write_check.h"
#include "retried.h"

namespace exchange {

Reading Port::ReadAll(const Clock& clock, const TryNote& note) const {
  return Retried(note, [&] {
    Reading reading;
    const QDateTime start = clock();
    // Cleared so that a failure that sets no errno reports 0, not a leftover.
    errno = 0;
    reading.valid = getall(&reading.image) == 0;
    reading.error = reading.valid ? 0 : errno;
    if (reading.valid) {
      Learn(ReceiveLate(std::chrono::milliseconds(start.msecsTo(clock()))));
    }
    return reading;
  });
}

}  // namespace exchange
