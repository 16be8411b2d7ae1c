#pragma once

// The timer's event rules, as the device applies them once a second when its
// clock ticks into a new second: which of the sixteen records fire at a
// moment, and which one decides a load when several do. Plain data, no
// library or framework, so that the virtual timer and the week plan share
// one definition and cannot drift apart.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace eventrules {

inline constexpr int kLoads = 4;
inline constexpr int kEvents = 16;
inline constexpr int kRecordSize = 4;

// Day codes of an event record (its first byte's low four bits).
inline constexpr int kDayOff = 0;    // the event is disabled
inline constexpr int kEveryDay = 8;  // 1-7 are Monday-Sunday; 9-15 name no day
inline constexpr int kDaysInWeek = 7;

inline constexpr std::int32_t kDaySeconds = 24 * 60 * 60;
inline constexpr std::int32_t kWeekSeconds = kDaysInWeek * kDaySeconds;

// The device's clock: weekday 1 Monday ... 7 Sunday. Fields hold what the
// device's bytes hold, in range or not.
struct Clock {
  int weekday = 1;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;

  friend bool operator==(const Clock&, const Clock&) = default;
};

// One event record taken apart. The time fields hold the record's bytes as
// they are (0-255); only a time of day can ever match the clock.
struct Event {
  int load = 0;  // 0-3
  bool on = false;
  int day = kDayOff;  // 0-15
  int spare = 0;      // bit 4 of the first byte, which the device ignores
  int hours = 0;
  int minutes = 0;
  int seconds = 0;

  friend bool operator==(const Event&, const Event&) = default;
};

using EventTable = std::array<Event, kEvents>;

using Record = std::array<std::uint8_t, kRecordSize>;

// A record's four bytes: load << 6 | action << 5 | bit 4 | day code, then
// hours, minutes, seconds. Every record decodes, and encodes back to the
// same bytes.
Event DecodeEvent(std::span<const std::uint8_t, kRecordSize> record);
Record EncodeEvent(const Event& event);
// The first byte from its parts, summed in 8 bits as the device reads it:
// a load or an action past its range spills into the bits above it, and a
// day code keeps its low four bits.
std::uint8_t EncodeControl(int load, int action, int day, int spare = 0);
// The byte an erased memory cell holds.
inline constexpr std::uint8_t kErasedByte = 0xFF;
// Whether a record is erased, its four bytes all 0xFF, as a timer holds an
// event it was never given. It decodes as any record does (load 4 on, day
// code 15, time 255:255:255, which never fires); what shows a record to a
// person names it as erased instead, in every command and output alike.
bool IsErased(std::span<const std::uint8_t, kRecordSize> record);
// The sixteen records laid out one after another, 64 bytes.
EventTable DecodeTable(std::span<const std::uint8_t, kEvents * kRecordSize> records);

// Whether the clock shows a moment of the week: weekday 1-7, 00:00:00 to
// 23:59:59.
bool InWeek(const Clock& clock);
// Seconds since Monday 00:00:00 of a clock InWeek(), and back.
std::int32_t SecondOfWeek(const Clock& clock);
Clock ClockAt(std::int32_t secondOfWeek);
// Any count of seconds from Monday 00:00:00, earlier or later, as a second
// of the week: the week wraps.
std::int32_t WrapWeek(std::int64_t seconds);

// Whether the event's day code names `weekday` (1-7): its own weekday, or
// every day.
bool OnWeekday(const Event& event, int weekday);
// Whether the event's time is a time of day, 00:00:00 to 23:59:59; no other
// time ever matches a running clock.
bool TimeOfDay(const Event& event);
// Whether the event fires when the clock shows `clock`: its day names the
// clock's weekday and its three time bytes equal the clock's.
bool FiresAt(const Event& event, const Clock& clock);
// The seconds of the week at which the event fires, in order: none for day
// codes 0 and 9-15 and for times outside a day, one for a weekday, seven
// for every day.
std::vector<std::int32_t> FiringSeconds(const Event& event);

// No event decides the load.
inline constexpr int kNoEvent = -1;

// For each load, the row (0-15) of the event that decides it at `clock`,
// or kNoEvent. Of several events for one load at one moment the later row
// wins: the device applies them in table order.
std::array<int, kLoads> DecidingEvents(const EventTable& table, const Clock& clock);

}  // namespace eventrules
