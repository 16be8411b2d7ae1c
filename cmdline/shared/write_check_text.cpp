#include "shared/write_check_text.h"

#include <array>

#include "shared/time_text.h"

namespace timerctl::shared {
namespace {

using shared::TimeText;

using Field = exchange::WriteDifference::Field;

std::string OnOff(int value) {
  return value == 0 ? "off" : value == 1 ? "on" : "on (" + std::to_string(value) + ")";
}

std::string Day(int code) {
  static constexpr std::array<const char*, 9> kDays{"off", "Mon", "Tue", "Wed",  "Thu",
                                                    "Fri", "Sat", "Sun", "daily"};
  return code >= 0 && code < static_cast<int>(kDays.size()) ? kDays[code]
                                                            : "code " + std::to_string(code);
}

// An event's three bytes, which need not make a time of day.
std::string EventTime(int bytes) {
  return TimeText(bytes >> 16, bytes >> 8 & 0xFF, bytes & 0xFF);
}

std::string Clock(int weekSeconds) {
  if (weekSeconds == exchange::WriteDifference::kNoTime) {
    return "that is no time of the week";
  }
  const int seconds = weekSeconds % 86400;
  return Day(weekSeconds / 86400 + 1) + ' ' +
         TimeText(seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// A timer that gave an exchange up differs in most of its table; the first
// few say what happened.
constexpr std::size_t kNamedDifferences = 6;

std::string Row(int row) {
  return "row " + std::to_string(row) + ": ";
}

}  // namespace

std::string DifferenceText(const exchange::WriteDifference& d) {
  switch (d.field) {
    case Field::load:
      return "load " + std::to_string(d.row) + ": " + OnOff(d.held) + ", sent " + OnOff(d.sent);
    case Field::clock:
      return "clock " + Clock(d.held) + ", expected about " + Clock(d.sent);
    case Field::event_load:
      return Row(d.row) + "load " + std::to_string(d.held + 1) + ", sent " +
             std::to_string(d.sent + 1);
    case Field::event_action:
      return Row(d.row) + "action " + OnOff(d.held) + ", sent " + OnOff(d.sent);
    case Field::event_day:
      return Row(d.row) + "day " + Day(d.held) + ", sent " + Day(d.sent);
    case Field::event_spare:
      return Row(d.row) + "bit 4 " + (d.held ? "set" : "clear") + ", sent " +
             (d.sent ? "set" : "clear");
    case Field::event_time:
      return Row(d.row) + "time " + EventTime(d.held) + ", sent " + EventTime(d.sent);
  }
  return {};
}

std::string DifferencesText(const std::vector<exchange::WriteDifference>& differences) {
  std::string text;
  for (std::size_t i = 0; i < differences.size() && i < kNamedDifferences; ++i) {
    text += (i == 0 ? "" : "; ") + DifferenceText(differences[i]);
  }
  if (differences.size() > kNamedDifferences) {
    text += "; and " + std::to_string(differences.size() - kNamedDifferences) + " more";
  }
  return text;
}

}  // namespace timerctl::shared
