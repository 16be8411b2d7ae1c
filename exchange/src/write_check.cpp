#include "exchange/write_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "eventrules/event_rules.h"
#include "lanvik/internal/protocol.h"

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

// The set operation and the read-back of each kind of write.
struct Halves {
  lanvik::Cost send;
  lanvik::Cost read;
};

Halves HalvesOf(ReadBack readBack) {
  return readBack == ReadBack::image ? Halves{lanvik::kSetAllCost, lanvik::kGetAllCost}
                                     : Halves{lanvik::kSetHeadCost, lanvik::kGetHeadCost};
}

// How much longer than its fixed waits an exchange of `cost` that took
// `took` ran, in milliseconds.
double Beyond(milliseconds took, const lanvik::Cost& cost) {
  return std::max(0.0, static_cast<double>((took - cost.waits).count()));
}

// How far into an exchange of `whole` that took `took` the first `part` of
// it had ended: its waits, and the time beyond the waits shared out evenly
// over the line calls, as each call adds its own time to them.
milliseconds Into(const lanvik::Cost& part, const lanvik::Cost& whole, milliseconds took) {
  const double perCall = Beyond(took, whole) / whole.line_calls;
  return milliseconds(std::lround(part.on(lanvik::Cost::Milliseconds(perCall)).count()));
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

QDateTime ClockToWrite(const QDateTime& now, milliseconds late) {
  return now.addMSecs((kClockLandsAfter + kPacerOvershoot + late + kRounding).count());
}

std::uint8_t DeviceWeekday(const QDate& date) {
  // Qt counts Monday 1 ... Sunday 7, which is the device's order.
  return static_cast<std::uint8_t>(date.dayOfWeek());
}

void StampClock(TDeviceImage& image, const QDateTime& at) {
  const QTime time = at.time();
  image.seconds = static_cast<std::uint8_t>(time.second());
  image.minutes = static_cast<std::uint8_t>(time.minute());
  image.hours = static_cast<std::uint8_t>(time.hour());
  image.weekday = DeviceWeekday(at.date());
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

WriteTimes NominalTimes(ReadBack readBack) {
  const Halves halves = HalvesOf(readBack);
  const milliseconds sent = halves.send.waits;
  return {milliseconds{0}, sent, sent, sent + halves.read.waits};
}

namespace {

// A set operation first receives the whole image, then sends. Each line
// call adds its time to both parts, but a port whose status comes late
// (an adapter that reports it with periodic packets) holds every sample,
// so the receive takes far more of the stretch than its share of the
// calls. The read-back is a receive alone: its stretch a line call is the
// receive's, and what is left of the set operation's stretch is the send's.
milliseconds HeadLanded(const WriteTimes& times, ReadBack readBack) {
  const Halves halves = HalvesOf(readBack);
  const milliseconds sendTook = times.sendEnd - times.sendStart;
  const milliseconds readTook = times.readEnd - times.readStart;
  if (readTook <= milliseconds{0}) {
    return Into(lanvik::kSetHeadCost, halves.send, sendTook);
  }
  const double sendBeyond = Beyond(sendTook, halves.send);
  const double receiveBeyond =
      std::min(sendBeyond, Beyond(readTook, halves.read) / halves.read.line_calls *
                               lanvik::kGetAllCost.line_calls);
  const int sendCalls = halves.send.line_calls - lanvik::kGetAllCost.line_calls;
  const int headCalls = lanvik::kSetHeadCost.line_calls - lanvik::kGetAllCost.line_calls;
  const double headBeyond = (sendBeyond - receiveBeyond) / sendCalls * headCalls;
  return lanvik::kSetHeadCost.waits + milliseconds(std::lround(receiveBeyond + headBeyond));
}

// When, from the stamp's now, the head and with it the clock landed: once
// the image is in and the head is out.
milliseconds Took(const WriteTimes& times, ReadBack readBack) {
  return times.sendStart + HeadLanded(times, readBack);
}

}  // namespace

milliseconds LandedLate(const WriteTimes& times, ReadBack readBack) {
  return std::max(milliseconds{0}, Took(times, readBack) - kClockLandsAfter - kPacerOvershoot);
}

milliseconds ReceiveLate(milliseconds took) {
  return std::max(milliseconds{0}, took - lanvik::kGetAllCost.waits - kPacerOvershoot);
}

std::optional<WriteDifference> CompareClock(const TDeviceImage& sent, const TDeviceImage& held,
                                            const WriteTimes& times, ReadBack readBack) {
  const Halves halves = HalvesOf(readBack);
  // The read-back latches what it sends after its start sequence.
  const milliseconds took = Took(times, readBack);
  const milliseconds latched =
      times.readStart + Into(lanvik::cost::kStart, halves.read, times.readEnd - times.readStart);
  const milliseconds ran = latched - took;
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
                                        const WriteTimes& times) {
  std::vector<WriteDifference> differences = CompareLoads(sent, held);
  if (const std::optional<WriteDifference> clock =
          CompareClock(sent, held, times, ReadBack::image)) {
    differences.push_back(*clock);
  }
  const std::vector<WriteDifference> events = CompareEvents(sent, held);
  differences.insert(differences.end(), events.begin(), events.end());
  return differences;
}

}  // namespace exchange
