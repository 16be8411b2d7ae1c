#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

StampedImage stamp(TDeviceImage image, const Clock& clock) {
  StampedImage write{image, clock()};
  StampClock(write.image, ClockToWrite(write.stamped));
  return write;
}

Verdict write_checked(const Port&, const StampedImage& write, const Clock& clock, bool verify) {
  if (setall(write.image) != 0) {
    return NoAnswer(true);
  }
  if (!verify) {
    return Judged(false, false, {});
  }
  TDeviceImage held{};
  const bool valid = getall(&held) == 0;
  return Judged(true, valid, CheckWrite(write.image, held, Since(write.stamped, clock)));
}

}  // namespace exchange
