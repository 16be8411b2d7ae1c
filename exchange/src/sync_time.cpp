#include <optional>

#include "exchange/operations.h"
#include "judged.h"

namespace exchange {

Verdict sync_time(const Port&, const Clock& clock, bool verify) {
  const StampedImage write = stamp(TDeviceImage{}, clock);
  const TDeviceImage& sent = write.image;
  TDeviceImage held{};
  return TimedWrite(
      write.stamped, clock, verify,
      [&] { return settime(sent.weekday, sent.hours, sent.minutes, sent.seconds); },
      [&] { return gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds); },
      [&](const WriteTimes& times) {
        std::vector<WriteDifference> differences;
        if (const std::optional<WriteDifference> clockDiffers =
                CompareClock(sent, held, times, ReadBack::head)) {
          differences.push_back(*clockDiffers);
        }
        return differences;
      });
}

}  // namespace exchange
