/*
 * Writes a whole image with a freshly stamped clock and checks it against the read-back. Each try
 * copies the caller's image and stamps the copy ahead by an amount that includes late(), so the
 * Written returned holds the image as sent, not as passed in.
 */
#include "exchange/port.h"
#include "retried.h"
#include "timed_write.h"

namespace exchange {

Written Port::WriteChecked(const TDeviceImage& image, const Clock& clock, bool verify,
                           const TryNote& note) const {
  return Retried(note, [&] {
    const QDateTime stamped = clock();
    Written written{image, {}};
    StampClock(written.image, ClockToWrite(stamped, late()));
    const TDeviceImage& sent = written.image;
    TDeviceImage held{};
    WriteTimes measured;
    written.verdict = TimedWrite(stamped, clock, verify,
                                 {[&] { return setall(sent); }, [&] { return getall(&held); },
                                  [&](const WriteTimes& times) {
                                    measured = times;
                                    return CheckWrite(sent, held, times);
                                  },
                                  true});
    // measured is filled by the compare step alone, which an unchecked write or an invalid
    // read-back never reaches.
    if (written.verdict.outcome == Verdict::Outcome::landed) {
      Learn(LandedLate(measured, ReadBack::image));
    }
    return written;
  });
}

}  // namespace exchange
