/*
 * Works out from the loads' states, a clock and the event table when each load is on over one
 * week, and which events or loads need a warning. PlanWeek drives it: it fixes the starting
 * second, has FiringsAfter list the moments at which events fire in order from there, and has
 * OnIntervals walk that list for each load. In a second pass over the table EventWarnings collects
 * the rows that take effect, and LoadWarnings judges each load by those alone. Rows count from 0
 * in tables and sets, from 1 in warnings.
 */
#include "plan/week_plan.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>

#include "shared/time_text.h"

namespace timerctl::plan {
namespace {

using eventrules::kWeekSeconds;

// Rows 0-15 as the program numbers them, 1-16.
std::string RowList(const std::vector<int>& rows) {
  // The numbers are printed as passed, so callers add 1 to a table row first: {1, 3, 4} gives
  // "events 1, 3 and 4".
  std::string text = rows.size() == 1 ? "event " : "events ";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(rows[i]);
  }
  return text;
}

std::string RecordTimeText(const eventrules::Event& event) {
  return shared::TimeText(event.hours, event.minutes, event.seconds);
}

struct Firing {
  std::int32_t second;  // of the week
  // Indexed by load; an entry is a row of the table counted from 0, or kNoEvent when no event
  // decides that load at this second.
  std::array<int, eventrules::kLoads> deciding;
};

// Every moment of the week at which some event fires, with what decides
// each load then, in the order they come after `from`; one that falls on
// `from` itself comes last, a week on.
std::vector<Firing> FiringsAfter(const eventrules::EventTable& table, std::int32_t from) {
  // A set, so events that share a second yield one Firing.
  std::set<std::int32_t> seconds;
  for (const eventrules::Event& event : table) {
    for (const std::int32_t second : eventrules::FiringSeconds(event)) {
      seconds.insert(second);
    }
  }
  std::vector<Firing> firings;
  for (const std::int32_t second : seconds) {
    firings.push_back({second, eventrules::DecidingEvents(table, eventrules::ClockAt(second))});
  }
  const auto after = [from](std::int32_t second) {
    // Adding a week before the remainder keeps it from going negative: with `from` 100, second 40
    // gives 604740, and second 100 gives 0, which the next line turns into a full week so that it
    // sorts last.
    const std::int32_t offset = (second - from + kWeekSeconds) % kWeekSeconds;
    return offset == 0 ? kWeekSeconds : offset;
  };
  std::sort(firings.begin(), firings.end(), [&after](const Firing& a, const Firing& b) {
    return after(a.second) < after(b.second);
  });
  return firings;
}

// The load's on-intervals over the week from `from`, in week time.
std::vector<OnInterval> OnIntervals(bool onAtStart, std::size_t load,
                                    const eventrules::EventTable& table,
                                    const std::vector<Firing>& firings, std::int32_t from) {
  // Stretches as offsets from `from`, [begin, end).
  std::vector<std::pair<std::int32_t, std::int32_t>> stretches;
  // The firings are replayed with two variables: `on` is the state reached so far and `since` the
  // offset at which it began. A stretch is recorded only when the load goes off or the week ends.
  bool on = onAtStart;
  std::int32_t since = 0;
  for (const Firing& firing : firings) {
    const int row = firing.deciding[load];
    if (row == eventrules::kNoEvent) {
      continue;
    }
    const std::int32_t offset = (firing.second - from + kWeekSeconds) % kWeekSeconds;
    // The clock shows this second already: its events fired as it began,
    // and the states given are what they left. They come again a week on,
    // at the end of the planned week.
    if (offset == 0) {
      // Leaving the loop is enough because FiringsAfter put this firing last.
      break;
    }
    const bool next = table[static_cast<std::size_t>(row)].on;
    // An event that repeats the present state must not touch `since`, or the running stretch would
    // lose its beginning.
    if (next == on) {
      continue;
    }
    if (on) {
      stretches.emplace_back(since, offset);
    }
    on = next;
    since = offset;
  }
  if (on) {
    stretches.emplace_back(since, kWeekSeconds);
  }
  // A load on throughout has no beginning of its own, so it is reported from Monday 00:00:00
  // rather than from `from`, with runsOn left false.
  if (stretches.size() == 1 && stretches.front() == std::pair{0, kWeekSeconds}) {
    return {OnInterval{0, kWeekSeconds}};
  }
  // What is on at the end of the planned week and at its start is one
  // stretch of the repeating week.
  if (stretches.size() > 1 && stretches.front().first == 0 &&
      stretches.back().second == kWeekSeconds) {
    // The start becomes negative. Planned from Monday 12:00, a load on until 13:00 and again from
    // 11:00 the next Monday has [0, 3600) and [601200, 604800), which join as [-3600, 3600): 7200
    // seconds, starting at Monday 11:00.
    stretches.front().first = stretches.back().first - kWeekSeconds;
    stretches.pop_back();
  }
  std::vector<OnInterval> intervals;
  for (const auto& [begin, end] : stretches) {
    // The added week brings a negative begin back into range. An end at the full week is left here
    // only if the load was off at `from`, since otherwise that stretch was joined above.
    intervals.push_back(
        {(from + begin + kWeekSeconds) % kWeekSeconds, end - begin, end == kWeekSeconds});
  }
  std::sort(intervals.begin(), intervals.end(),
            [](const OnInterval& a, const OnInterval& b) { return a.start < b.start; });
  return intervals;
}

// Why event `row` never fires; none when it fires at some moment.
std::optional<WarningKind> NeverFires(const PlanInput& input, std::size_t row) {
  const eventrules::Event& event = input.events[row];
  // Tested first, so that a record of all 0xFF is reported as erased whatever day or time its
  // bytes decode to.
  if (input.erased[row]) {
    return WarningKind::erased;
  }
  if (event.day == eventrules::kDayOff) {
    return WarningKind::off;
  }
  if (event.day > eventrules::kEveryDay) {
    return WarningKind::no_day;
  }
  if (!eventrules::TimeOfDay(event)) {
    return WarningKind::bad_time;
  }
  return std::nullopt;
}

std::string NeverFiresMessage(WarningKind kind, const eventrules::Event& event, int row) {
  const std::string name = "event " + std::to_string(row);
  switch (kind) {
    case WarningKind::erased:
      return name + " is erased (all bytes 0xFF) and never fires";
    case WarningKind::off:
      return name + " is off (day 0, \"выкл\") and never fires";
    case WarningKind::no_day:
      return name + " has day code " + std::to_string(event.day) +
             ", which names no day, and never fires";
    default:
      return name + " is set for " + RecordTimeText(event) +
             ", not a time of day (00:00:00 to 23:59:59), and never fires";
  }
}

// Warns of each row that never takes effect and puts the others in `effective` under their load. A
// row is effective if it decides its load at one or more of its moments, so an every-day event
// beaten on Monday alone still counts.
void EventWarnings(const PlanInput& input, std::vector<PlanWarning>& warnings,
                   std::array<std::set<int>, eventrules::kLoads>& effective) {
  for (std::size_t row = 0; row < input.events.size(); ++row) {
    const eventrules::Event& event = input.events[row];
    const int shown = static_cast<int>(row) + 1;
    if (const std::optional<WarningKind> kind = NeverFires(input, row)) {
      warnings.push_back({*kind, shown, 0, {}, NeverFiresMessage(*kind, event, shown)});
      continue;
    }
    std::set<int> deciding;
    for (const std::int32_t second : eventrules::FiringSeconds(event)) {
      deciding.insert(eventrules::DecidingEvents(
          input.events, eventrules::ClockAt(second))[static_cast<std::size_t>(event.load)]);
    }
    if (deciding.contains(static_cast<int>(row))) {
      effective[static_cast<std::size_t>(event.load)].insert(static_cast<int>(row));
      continue;
    }
    std::vector<int> rows;
    for (const int other : deciding) {
      rows.push_back(other + 1);
    }
    warnings.push_back({WarningKind::overridden, shown, event.load + 1, rows,
                        "event " + std::to_string(shown) + " never takes effect: " + RowList(rows) +
                            " for load " + std::to_string(event.load + 1) +
                            " at the same day and time, later in the table, always decide" +
                            (rows.size() == 1 ? "s" : "") + " instead"});
  }
}

// Counts only effective rows, so an off event overridden at all its moments does not spare its
// load the never_off warning. A load with effective events of both sorts, or with none, gets no
// warning.
void LoadWarnings(const PlanInput& input,
                  const std::array<std::set<int>, eventrules::kLoads>& effective,
                  std::vector<PlanWarning>& warnings) {
  for (std::size_t load = 0; load < effective.size(); ++load) {
    std::vector<int> on;
    std::vector<int> off;
    for (const int row : effective[load]) {
      (input.events[static_cast<std::size_t>(row)].on ? on : off).push_back(row + 1);
    }
    const std::string name = "load " + std::to_string(load + 1);
    if (!on.empty() && off.empty()) {
      warnings.push_back({WarningKind::never_off, 0, static_cast<int>(load) + 1, on,
                          name + " is switched on (" + RowList(on) +
                              ") but no event switches it off: once on, it stays on"});
    } else if (on.empty() && !off.empty()) {
      warnings.push_back({WarningKind::never_on, 0, static_cast<int>(load) + 1, off,
                          name + " is switched off (" + RowList(off) +
                              ") but no event switches it on: once off, it stays off"});
    }
  }
}

}  // namespace

void SetRecord(PlanInput& input, std::size_t row,
               std::span<const std::uint8_t, eventrules::kRecordSize> record) {
  // The erased flag comes from the raw bytes and is set along with the event, since NeverFires
  // reads both for the same row. `row` must be below kEvents.
  input.events[row] = eventrules::DecodeEvent(record);
  input.erased[row] = eventrules::IsErased(record);
}

PlanInput ImagePlanInput(const TDeviceImage& image) {
  PlanInput input;
  for (std::size_t k = 0; k < input.loads.size(); ++k) {
    input.loads[k] = image.loads[k] != 0;
  }
  input.clock = {image.weekday, image.hours, image.minutes, image.seconds};
  for (std::size_t e = 0; e < input.events.size(); ++e) {
    SetRecord(input, e,
              std::span<const std::uint8_t, eventrules::kRecordSize>(image.events[e],
                                                                     eventrules::kRecordSize));
  }
  return input;
}

WeekPlan PlanWeek(const PlanInput& input) {
  WeekPlan plan;
  if (eventrules::InWeek(input.clock)) {
    plan.start = input.clock;
  } else {
    // plan.start keeps its default, and the given load states are then taken as those of Monday
    // 00:00:00.
    const eventrules::Clock& clock = input.clock;
    plan.warnings.push_back(
        {WarningKind::clock,
         0,
         0,
         {},
         "the timer's clock shows weekday " + std::to_string(clock.weekday) + " " +
             RecordTimeText(
                 {.hours = clock.hours, .minutes = clock.minutes, .seconds = clock.seconds}) +
             ", no moment of the week: the week is planned from Monday 00:00:00"});
  }
  const std::int32_t from = eventrules::SecondOfWeek(plan.start);
  const std::vector<Firing> firings = FiringsAfter(input.events, from);
  for (std::size_t load = 0; load < plan.on.size(); ++load) {
    plan.on[load] = OnIntervals(input.loads[load], load, input.events, firings, from);
  }

  std::array<std::set<int>, eventrules::kLoads> effective;
  // Must run before LoadWarnings, which reads the `effective` sets filled here. The warnings thus
  // stand in the order clock, events by row, loads.
  EventWarnings(input, plan.warnings, effective);
  LoadWarnings(input, effective, plan.warnings);
  return plan;
}

std::vector<std::string> WarningLines(const std::vector<PlanWarning>& warnings) {
  std::vector<int> off;
  std::vector<int> erased;
  std::vector<std::string> lines;
  for (const PlanWarning& warning : warnings) {
    if (warning.kind == WarningKind::off) {
      off.push_back(warning.event);
    } else if (warning.kind == WarningKind::erased) {
      erased.push_back(warning.event);
    } else {
      lines.push_back(warning.message);
    }
  }
  // Unused rows are many and alike; they lead, as one line each kind.
  const auto group = [](const std::vector<int>& rows, const std::string& what) {
    return RowList(rows) + (rows.size() == 1 ? " is " : " are ") + what +
           (rows.size() == 1 ? " and never fires" : " and never fire");
  };
  // Each group is inserted at the front, so the erased line goes in first and the off line,
  // inserted after it, ends up leading.
  if (!erased.empty()) {
    lines.insert(lines.begin(), group(erased, "erased (all bytes 0xFF)"));
  }
  if (!off.empty()) {
    lines.insert(lines.begin(), group(off, "off (day 0, \"выкл\")"));
  }
  return lines;
}

std::int32_t TotalSeconds(const std::vector<OnInterval>& intervals) {
  std::int32_t total = 0;
  for (const OnInterval& interval : intervals) {
    total += interval.length;
  }
  return total;
}

std::string TimeText(std::int32_t secondOfDay) {
  // Expects 0 to 86399, so a second of the week must be reduced to its day first. 45296 gives
  // 12:34:56.
  return shared::TimeText(secondOfDay / 3600, secondOfDay % 3600 / 60, secondOfDay % 60);
}

}  // namespace timerctl::plan
