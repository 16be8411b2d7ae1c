#include <optional>

#include "exchange/port.h"
#include "retried.h"
#include "timed_write.h"

namespace exchange {

namespace {

// One settime stamped for a clock that lands `late` after the fixed waits,
// and its check; `times` takes how the write went.
Verdict SyncOnce(const Clock& clock, bool verify, std::chrono::milliseconds late,
                 WriteTimes& times) {
  const QDateTime stamped = clock();
  TDeviceImage sent{};
  StampClock(sent, ClockToWrite(stamped, late));
  TDeviceImage held{};
  return TimedWrite(
      stamped, clock, verify,
      {[&] { return settime(sent.weekday, sent.hours, sent.minutes, sent.seconds); },
       [&] { return gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds); },
       [&](const WriteTimes& measured) {
         times = measured;
         std::vector<WriteDifference> differences;
         if (const std::optional<WriteDifference> clockDiffers =
                 CompareClock(sent, held, measured, ReadBack::head)) {
           differences.push_back(*clockDiffers);
         }
         return differences;
       }});
}

// A second behind is what the device shows whole.
constexpr std::chrono::milliseconds kWorthAnother{1000};

}  // namespace

// Behind a USB adapter the clock lands seconds after the fixed waits, and
// the device, which holds what was sent, runs that much behind. The first
// settime measures by how much; a second one stamped for it sets the clock
// right.
Verdict Port::SyncTime(const Clock& clock, bool verify, const TryNote& note) const {
  return Retried(note, [&] {
    WriteTimes times;
    const Verdict first = SyncOnce(clock, verify, std::chrono::milliseconds{0}, times);
    const std::chrono::milliseconds late = LandedLate(times, ReadBack::head);
    if (first.outcome != Verdict::Outcome::landed || late < kWorthAnother) {
      return first;
    }
    return SyncOnce(clock, verify, late, times);
  });
}

}  // namespace exchange
