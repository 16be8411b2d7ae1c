#include "model/write_check.h"

#include <cstdlib>

#include "model/event_table.h"

namespace model {
namespace {

using std::chrono::milliseconds;

// The library's pacer overshoots each wait a little (about 0.3 % by the
// benchmark), so the head lands that much after its fixed waits.
constexpr milliseconds kPacerOvershoot{16};
// The device starts a fresh second at the clock it takes, so the fraction
// the stamp drops would leave it up to a second behind; half a second on
// rounds instead.
constexpr milliseconds kRounding{500};

// From the end of a read-back's start sequence, when the device latches the
// image it sends, to the read-back's return: the receive's fixed waits.
milliseconds ReceiveTime(ReadBack readBack) {
  return readBack == ReadBack::image ? milliseconds{4736} : milliseconds{576};
}

constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr int kSecondsPerWeek = 7 * kSecondsPerDay;
constexpr milliseconds kClockTolerance{2000};

int TimeOfDay(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds) {
  return hours * 3600 + minutes * 60 + seconds;
}

int RawTime(const std::uint8_t* event) {
  return event[LANVIK_EV_HOURS] << 16 | event[LANVIK_EV_MINUTES] << 8 | event[LANVIK_EV_SECONDS];
}

int WeekSeconds(const TDeviceImage& image) {
  return (image.weekday - 1) * kSecondsPerDay +
         TimeOfDay(image.hours, image.minutes, image.seconds);
}

int Wrapped(long long seconds) {
  const long long within = seconds % kSecondsPerWeek;
  return static_cast<int>(within < 0 ? within + kSecondsPerWeek : within);
}

}  // namespace

QDateTime ClockToWrite(const QDateTime& now) {
  return now.addMSecs((kClockLandsAfter + kPacerOvershoot + kRounding).count());
}

std::vector<WriteDifference> CompareLoads(const TDeviceImage& sent, const TDeviceImage& held) {
  std::vector<WriteDifference> differences;
  for (int k = 0; k < kLoads; ++k) {
    if (held.loads[k] != sent.loads[k]) {
      differences.push_back({WriteDifference::Field::load, k + 1, held.loads[k], sent.loads[k]});
    }
  }
  return differences;
}

std::vector<WriteDifference> CompareEvents(const TDeviceImage& sent, const TDeviceImage& held) {
  using Field = WriteDifference::Field;
  std::vector<WriteDifference> differences;
  for (int i = 0; i < LANVIK_EVENT_COUNT; ++i) {
    const std::uint8_t* s = sent.events[i];
    const std::uint8_t* h = held.events[i];
    const auto compare = [&](Field field, int heldValue, int sentValue) {
      if (heldValue != sentValue) {
        differences.push_back({field, i + 1, heldValue, sentValue});
      }
    };
    const std::uint8_t hc = h[LANVIK_EV_CONTROL];
    const std::uint8_t sc = s[LANVIK_EV_CONTROL];
    compare(Field::event_load, hc >> 6, sc >> 6);
    compare(Field::event_action, (hc >> 5) & 1, (sc >> 5) & 1);
    compare(Field::event_day, hc & 0x0F, sc & 0x0F);
    compare(Field::event_spare, (hc >> 4) & 1, (sc >> 4) & 1);
    compare(Field::event_time, RawTime(h), RawTime(s));
  }
  return differences;
}

std::optional<WriteDifference> CompareClock(const TDeviceImage& sent, const TDeviceImage& held,
                                            milliseconds passed, ReadBack readBack) {
  // How far the device's clock has run from the moment it took the sent
  // one to the moment the read-back latched it.
  const milliseconds ran = passed - kClockLandsAfter - ReceiveTime(readBack);
  const long long ranSeconds = (ran.count() + (ran.count() < 0 ? -500 : 500)) / 1000;
  const int expected = Wrapped(static_cast<long long>(WeekSeconds(sent)) + ranSeconds);
  const bool inRange = held.weekday >= 1 && held.weekday <= 7 && held.hours < 24 &&
                       held.minutes < 60 && held.seconds < 60;
  if (!inRange) {
    return WriteDifference{WriteDifference::Field::clock, 0, WriteDifference::kNoTime, expected};
  }
  const int shows = WeekSeconds(held);
  int apart = Wrapped(static_cast<long long>(shows) - expected);
  if (apart > kSecondsPerWeek / 2) {
    apart -= kSecondsPerWeek;
  }
  if (std::abs(apart) * 1000 <= kClockTolerance.count()) {
    return std::nullopt;
  }
  return WriteDifference{WriteDifference::Field::clock, 0, shows, expected};
}

std::vector<WriteDifference> CheckWrite(const TDeviceImage& sent, const TDeviceImage& held,
                                        milliseconds passed) {
  std::vector<WriteDifference> differences = CompareLoads(sent, held);
  if (const std::optional<WriteDifference> clock =
          CompareClock(sent, held, passed, ReadBack::image)) {
    differences.push_back(*clock);
  }
  const std::vector<WriteDifference> events = CompareEvents(sent, held);
  differences.insert(differences.end(), events.begin(), events.end());
  return differences;
}

}  // namespace model
