#include <optional>

#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

Verdict sync_time(const Port&, const Clock& clock, bool verify) {
  const StampedImage write = stamp(TDeviceImage{}, clock);
  const TDeviceImage& sent = write.image;
  if (settime(sent.weekday, sent.hours, sent.minutes, sent.seconds) != 0) {
    return NoAnswer(true);
  }
  if (!verify) {
    return Judged(false, false, {});
  }
  TDeviceImage held{};
  const bool valid = gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds) == 0;
  std::vector<WriteDifference> differences;
  if (const std::optional<WriteDifference> clockDiffers =
          CompareClock(sent, held, Since(write.stamped, clock), ReadBack::head)) {
    differences.push_back(*clockDiffers);
  }
  return Judged(true, valid, std::move(differences));
}

}  // namespace exchange
