#include <optional>

#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

Verdict sync_time(const Port&, const Clock& clock, bool verify) {
  const StampedImage write = stamp(TDeviceImage{}, clock);
  const TDeviceImage& sent = write.image;
  WriteTimes times;
  times.sendStart = Since(write.stamped, clock);
  if (settime(sent.weekday, sent.hours, sent.minutes, sent.seconds) != 0) {
    return NoAnswer(true);
  }
  times.sendEnd = Since(write.stamped, clock);
  if (!verify) {
    return Judged(false, false, {});
  }
  TDeviceImage held{};
  times.readStart = Since(write.stamped, clock);
  const bool valid = gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds) == 0;
  times.readEnd = Since(write.stamped, clock);
  std::vector<WriteDifference> differences;
  if (const std::optional<WriteDifference> clockDiffers =
          CompareClock(sent, held, times, ReadBack::head)) {
    differences.push_back(*clockDiffers);
  }
  return Judged(true, valid, std::move(differences));
}

}  // namespace exchange
