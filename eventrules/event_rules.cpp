/*
 * Turns raw event records into Events and works out when they fire. DecodeTable cuts the table
 * into records for DecodeEvent, and DecidingEvents tests each decoded row with FiresAt against one
 * clock. FiringSeconds asks the same FiresAt about each weekday in turn, so both answers rest on
 * one rule. Nothing is kept between calls.
 */
#include "eventrules/event_rules.h"

#include <algorithm>

namespace eventrules {

Event DecodeEvent(std::span<const std::uint8_t, kRecordSize> record) {
  return Event{.load = record[0] >> 6,
               .on = ((record[0] >> 5) & 1) != 0,
               .day = record[0] & 0x0F,
               .spare = (record[0] >> 4) & 1,
               .hours = record[1],
               .minutes = record[2],
               .seconds = record[3]};
}

std::uint8_t EncodeControl(int load, int action, int day, int spare) {
  // The sum is made in int and then cut to 8 bits: load 1 with action 2 gives 64 + 64 = 128, which
  // decodes as load 2, off.
  return static_cast<std::uint8_t>(load * 64 + action * 32 + spare * 16 + (day & 0x0F));
}

Record EncodeEvent(const Event& event) {
  return {EncodeControl(event.load, event.on ? 1 : 0, event.day, event.spare),
          static_cast<std::uint8_t>(event.hours), static_cast<std::uint8_t>(event.minutes),
          static_cast<std::uint8_t>(event.seconds)};
}

bool IsErased(std::span<const std::uint8_t, kRecordSize> record) {
  return std::all_of(record.begin(), record.end(),
                     [](std::uint8_t byte) { return byte == kErasedByte; });
}

EventTable DecodeTable(std::span<const std::uint8_t, kEvents * kRecordSize> records) {
  EventTable table;
  for (std::size_t e = 0; e < table.size(); ++e) {
    table[e] = DecodeEvent(records.subspan(e * kRecordSize).first<kRecordSize>());
  }
  return table;
}

bool InWeek(const Clock& clock) {
  return clock.weekday >= 1 && clock.weekday <= kDaysInWeek && clock.hours >= 0 &&
         clock.hours < 24 && clock.minutes >= 0 && clock.minutes < 60 && clock.seconds >= 0 &&
         clock.seconds < 60;
}

std::int32_t SecondOfWeek(const Clock& clock) {
  return (clock.weekday - 1) * kDaySeconds + clock.hours * 3600 + clock.minutes * 60 +
         clock.seconds;
}

Clock ClockAt(std::int32_t secondOfWeek) {
  // Second 90061 gives 90061 / 86400 + 1 = weekday 2, and the remaining 3661 seconds give
  // 01:01:01.
  return Clock{.weekday = secondOfWeek / kDaySeconds + 1,
               .hours = secondOfWeek % kDaySeconds / 3600,
               .minutes = secondOfWeek % 3600 / 60,
               .seconds = secondOfWeek % 60};
}

std::int32_t WrapWeek(std::int64_t seconds) {
  // The remainder keeps the sign of `seconds`, so -1 stays -1 and becomes 604799, Sunday 23:59:59.
  const std::int64_t within = seconds % kWeekSeconds;
  return static_cast<std::int32_t>(within < 0 ? within + kWeekSeconds : within);
}

bool OnWeekday(const Event& event, int weekday) {
  // The range test keeps day codes 0 and 9-15 from matching a clock whose weekday byte holds that
  // same number.
  return event.day == kEveryDay ||
         (event.day >= 1 && event.day <= kDaysInWeek && event.day == weekday);
}

bool TimeOfDay(const Event& event) {
  return event.hours < 24 && event.minutes < 60 && event.seconds < 60;
}

bool FiresAt(const Event& event, const Clock& clock) {
  return OnWeekday(event, clock.weekday) && event.hours == clock.hours &&
         event.minutes == clock.minutes && event.seconds == clock.seconds;
}

std::vector<std::int32_t> FiringSeconds(const Event& event) {
  std::vector<std::int32_t> seconds;
  // The clocks tried below copy the event's own time, so FiresAt would accept 25:00:00 and list a
  // second of the following day.
  if (!TimeOfDay(event)) {
    return seconds;
  }
  for (int weekday = 1; weekday <= kDaysInWeek; ++weekday) {
    const Clock at{weekday, event.hours, event.minutes, event.seconds};
    if (FiresAt(event, at)) {
      seconds.push_back(SecondOfWeek(at));
    }
  }
  return seconds;
}

std::array<int, kLoads> DecidingEvents(const EventTable& table, const Clock& clock) {
  std::array<int, kLoads> deciding;
  deciding.fill(kNoEvent);
  for (std::size_t e = 0; e < table.size(); ++e) {
    if (FiresAt(table[e], clock)) {
      // A later row overwrites an earlier one, so the rows must be walked upwards. The load is
      // used as an index unchecked and must be 0-3, as DecodeEvent's two bits ensure.
      deciding[static_cast<std::size_t>(table[e].load)] = static_cast<int>(e);
    }
  }
  return deciding;
}

}  // namespace eventrules
