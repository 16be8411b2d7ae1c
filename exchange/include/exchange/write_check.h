#pragma once

// The clock a write carries, and whether the device took what a write sent,
// judged by reading it back at once. The protocol has no acknowledgement: a
// set operation's result says only that the image received before the send
// was valid, and a device that gave an exchange up half-way (a host held up
// mid-send) keeps the head it got with its old events. The clock is judged
// by where the sent one has run to, so the stamp and the check share one
// account of when the device takes it.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "lanvik.h"

namespace exchange {

// From the start of a set operation to the moment its head, and with it
// the clock, has reached the device: the start sequence, the whole image
// received, the head sent (the sum of their fixed waits). The same for
// setall and settime.
inline constexpr std::chrono::milliseconds kClockLandsAfter{LANVIK_SETSTATE_MS};

// The time to stamp on an image whose write starts at `now`: the computer's
// time when the device takes the clock, so that the two clocks agree after
// the write. `late`: how much later than its fixed waits an earlier set
// operation on the port landed its clock (see LandedLate), as a USB
// adapter's line calls make it.
QDateTime ClockToWrite(const QDateTime& now,
                       std::chrono::milliseconds late = std::chrono::milliseconds{0});

// The device's weekday: 1 Monday ... 6 Saturday, 7 Sunday.
std::uint8_t DeviceWeekday(const QDate& date);

// The clock fields of `image` set to `at`.
void StampClock(TDeviceImage& image, const QDateTime& at);

// What read the device back after a write, and so how long before the
// read-back returned the device latched the clock it sent.
enum class ReadBack : std::uint8_t {
  image,  // getall: the whole image
  head,   // getstate or gettime: the first 9 bytes
};

struct WriteDifference {
  enum class Field : std::uint8_t {
    load,          // `row` is the load 1-4; values are the state bytes
    clock,         // values are seconds into the week, Monday 0:00:00 = 0; kNoTime
                   // when the device's clock fields make no time of the week
    event_load,    // `row` is the event 1-16; values are the load index 0-3
    event_action,  // 0 off, 1 on
    event_day,     // the day code 0-15
    event_spare,   // bit 4 of the first byte, 0 or 1
    event_time,    // the raw bytes, hours << 16 | minutes << 8 | seconds, which need
                   // not make a time of day
  };
  static constexpr int kNoTime = -1;

  Field field = Field::load;
  int row = 0;
  int held = 0;  // what the device holds
  int sent = 0;  // what was sent; for the clock, what it should show by now

  bool operator==(const WriteDifference&) const = default;
};

// The four load bytes, exactly.
std::vector<WriteDifference> CompareLoads(const TDeviceImage& sent, const TDeviceImage& held);

// The sixteen event records, byte for byte, each difference named by field.
std::vector<WriteDifference> CompareEvents(const TDeviceImage& sent, const TDeviceImage& held);

// When each half of a write began and ended, counted from the `now` the
// sent clock was stamped for (see ClockToWrite): the set operation, then
// the read-back. The fixed waits are the least each takes; a port whose
// line calls take time (a USB adapter) or a busy machine stretches them.
struct WriteTimes {
  std::chrono::milliseconds sendStart{0};
  std::chrono::milliseconds sendEnd{0};
  std::chrono::milliseconds readStart{0};
  std::chrono::milliseconds readEnd{0};
};

// A write begun at the stamp's now, on a line that keeps the fixed waits,
// read back at once: `setall` and `getall` for ReadBack::image, `settime`
// and `gettime` for ReadBack::head.
WriteTimes NominalTimes(ReadBack readBack);

// The clock, which has run on since it was sent, from the moment the device
// took it to the moment the read-back latched it: each estimated from the
// measured times of the two halves. The read-back's time beyond its fixed
// waits, a line call, is what the set operation's receive took beyond
// them; the rest of the set operation's is shared out over its send.
// Within two seconds of where the sent clock has run to is the same; the
// week wraps.
std::optional<WriteDifference> CompareClock(const TDeviceImage& sent, const TDeviceImage& held,
                                            const WriteTimes& times, ReadBack readBack);

// How much later than the fixed waits the clock of the write `times`
// describes landed; zero on a line that keeps them.
std::chrono::milliseconds LandedLate(const WriteTimes& times, ReadBack readBack);

// How much later than its fixed waits a getall that took `took` ended. A
// set operation receives the same image before it sends the head, so its
// clock lands about that much late too.
std::chrono::milliseconds ReceiveLate(std::chrono::milliseconds took);

// A whole write read back with getall: loads, clock, events. Marker and end
// mark are not the write's to set. Empty when the device holds the write.
std::vector<WriteDifference> CheckWrite(const TDeviceImage& sent, const TDeviceImage& held,
                                        const WriteTimes& times);

}  // namespace exchange
