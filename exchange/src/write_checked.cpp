#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

StampedImage stamp(TDeviceImage image, const Clock& clock) {
  StampedImage write{image, clock()};
  StampClock(write.image, ClockToWrite(write.stamped));
  return write;
}

Verdict write_checked(const Port&, const StampedImage& write, const Clock& clock, bool verify) {
  WriteTimes times;
  times.sendStart = Since(write.stamped, clock);
  if (setall(write.image) != 0) {
    return NoAnswer(true);
  }
  times.sendEnd = Since(write.stamped, clock);
  if (!verify) {
    return Judged(false, false, {});
  }
  TDeviceImage held{};
  times.readStart = Since(write.stamped, clock);
  const bool valid = getall(&held) == 0;
  times.readEnd = Since(write.stamped, clock);
  return Judged(true, valid, CheckWrite(write.image, held, times));
}

}  // namespace exchange
