#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

StampedImage stamp(TDeviceImage image, const Clock& clock) {
  StampedImage write{image, clock()};
  StampClock(write.image, ClockToWrite(write.stamped));
  return write;
}

Verdict write_checked(const Port&, const StampedImage& write, const Clock& clock, bool verify) {
  TDeviceImage held{};
  return TimedWrite(
      write.stamped, clock, verify, true, [&] { return setall(write.image); },
      [&] { return getall(&held); },
      [&](const WriteTimes& times) { return CheckWrite(write.image, held, times); });
}

}  // namespace exchange
