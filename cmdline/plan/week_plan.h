#pragma once

// The week of the four loads: when each one is on from Monday 00:00:00 to
// Sunday 24:00:00, starting from the loads' states at the timer's clock and
// applying the events in time order by the device's own rules, and the
// events that can never take effect.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "eventrules/event_rules.h"
#include "lanvik.h"

namespace timerctl::plan {

struct PlanInput {
  std::array<bool, eventrules::kLoads> loads{};
  // What the timer's clock shows; any bytes, in range or not.
  eventrules::Clock clock;
  eventrules::EventTable events{};
  // Records whose four bytes are all 0xFF, as a new timer holds them.
  std::array<bool, eventrules::kEvents> erased{};
};

// A stretch of the week with the load on: `start` seconds after Monday
// 00:00:00 (0 to a week less a second), `length` seconds long (1 to a
// week). One that starts late on Sunday may run on into Monday.
struct OnInterval {
  std::int32_t start = 0;
  std::int32_t length = 0;
  // The load is still on where the planned week ends, so the interval goes
  // on past its end; `length` counts only the planned week.
  bool runsOn = false;

  friend bool operator==(const OnInterval&, const OnInterval&) = default;
};

enum class WarningKind {
  off,         // day code 0
  no_day,      // day codes 9-15
  erased,      // all four bytes 0xFF
  bad_time,    // no time of day
  overridden,  // a later row decides the same load at each of its moments
  never_off,   // switched on, and no event switches it off
  never_on,    // switched off, and no event switches it on
  clock,       // the timer's clock shows no moment of the week
};

struct PlanWarning {
  WarningKind kind;
  int event = 0;            // row 1-16 the warning is about; 0 for a load or the clock
  int load = 0;             // 1-4 for a load; 0 otherwise
  std::vector<int> events;  // the rows it names besides: the deciding ones, or the switching ones
  std::string message;      // one English sentence, without "warning:"
};

struct WeekPlan {
  // The moment the week is planned from: the timer's clock, or Monday
  // 00:00:00 when that shows no moment of the week.
  eventrules::Clock start;
  // Each load's on-intervals in the order of their starts; one interval of
  // a week's length when a load is on all week.
  std::array<std::vector<OnInterval>, eventrules::kLoads> on;
  std::vector<PlanWarning> warnings;
};

// Row `row`'s event from the record a timer holds, erased or not.
void SetRecord(PlanInput& input, std::size_t row,
               std::span<const std::uint8_t, eventrules::kRecordSize> record);

// The timer as it is: its bytes decide, so an erased time byte (0xFF)
// never matches the clock, though the program's read shows it as 0.
PlanInput ImagePlanInput(const TDeviceImage& image);

WeekPlan PlanWeek(const PlanInput& input);

// The warnings as lines for a reader: the events that are off, and those
// that are erased, each kind on one line; every other warning on its own.
std::vector<std::string> WarningLines(const std::vector<PlanWarning>& warnings);

std::int32_t TotalSeconds(const std::vector<OnInterval>& intervals);

// "HH:MM:SS" of a second of the day.
std::string TimeText(std::int32_t secondOfDay);

}  // namespace timerctl::plan
