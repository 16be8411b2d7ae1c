#include "exchange/write_check.h"

#include <cstdlib>
#include <span>

#include "eventrules/event_rules.h"
#include "lanvik/internal/protocol.h"
#include "model/device_image.h"

namespace exchange {
namespace {

using std::chrono::milliseconds;

// The library's pacer overshoots each wait a little (about 0.3 % by the
// benchmark), so the head lands that much after its fixed waits.
constexpr milliseconds kPacerOvershoot{16};
// The device starts a fresh second at the clock it takes, so the fraction
// the stamp drops would leave it up to a second behind; half a second on
// rounds instead.
constexpr milliseconds kRounding{500};

static_assert(kClockLandsAfter == lanvik::kSetHeadCost.waits);

// From the end of a read-back's start sequence, when the device latches the
// image it sends, to the read-back's return: the receive's fixed waits.
milliseconds ReceiveTime(ReadBack readBack) {
  const lanvik::Cost read =
      readBack == ReadBack::image ? lanvik::kGetAllCost : lanvik::kGetHeadCost;
  return read.waits - lanvik::kLatchAfter;
}

constexpr milliseconds kClockTolerance{2000};

eventrules::Clock ClockOf(const TDeviceImage& image) {
  return {image.weekday, image.hours, image.minutes, image.seconds};
}

eventrules::Event EventOf(const TDeviceImage& image, int row) {
  return eventrules::DecodeEvent(std::span<const std::uint8_t, eventrules::kRecordSize>(
      image.events[row], eventrules::kRecordSize));
}

int RawTime(const eventrules::Event& event) {
  return event.hours << 16 | event.minutes << 8 | event.seconds;
}

}  // namespace

QDateTime ClockToWrite(const QDateTime& now) {
  return now.addMSecs((kClockLandsAfter + kPacerOvershoot + kRounding).count());
}

void StampClock(TDeviceImage& image, const QDateTime& at) {
  const QTime time = at.time();
  image.seconds = static_cast<std::uint8_t>(time.second());
  image.minutes = static_cast<std::uint8_t>(time.minute());
  image.hours = static_cast<std::uint8_t>(time.hour());
  image.weekday = model::DeviceWeekday(at.date());
}

std::vector<WriteDifference> CompareLoads(const TDeviceImage& sent, const TDeviceImage& held) {
  std::vector<WriteDifference> differences;
  for (int k = 0; k < eventrules::kLoads; ++k) {
    if (held.loads[k] != sent.loads[k]) {
      differences.push_back({WriteDifference::Field::load, k + 1, held.loads[k], sent.loads[k]});
    }
  }
  return differences;
}

std::vector<WriteDifference> CompareEvents(const TDeviceImage& sent, const TDeviceImage& held) {
  using Field = WriteDifference::Field;
  std::vector<WriteDifference> differences;
  for (int i = 0; i < eventrules::kEvents; ++i) {
    const eventrules::Event s = EventOf(sent, i);
    const eventrules::Event h = EventOf(held, i);
    const auto compare = [&](Field field, int heldValue, int sentValue) {
      if (heldValue != sentValue) {
        differences.push_back({field, i + 1, heldValue, sentValue});
      }
    };
    compare(Field::event_load, h.load, s.load);
    compare(Field::event_action, h.on, s.on);
    compare(Field::event_day, h.day, s.day);
    compare(Field::event_spare, h.spare, s.spare);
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
  const int expected = eventrules::WrapWeek(eventrules::SecondOfWeek(ClockOf(sent)) + ranSeconds);
  if (!eventrules::InWeek(ClockOf(held))) {
    return WriteDifference{WriteDifference::Field::clock, 0, WriteDifference::kNoTime, expected};
  }
  const int shows = eventrules::SecondOfWeek(ClockOf(held));
  int apart = eventrules::WrapWeek(static_cast<long long>(shows) - expected);
  if (apart > eventrules::kWeekSeconds / 2) {
    apart -= eventrules::kWeekSeconds;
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

}  // namespace exchange
