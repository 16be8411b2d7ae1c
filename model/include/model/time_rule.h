#pragma once

// The time rule: what a time cell's text means as a time of day.

#include <QStringView>
#include <cstdint>
#include <optional>

namespace model {

struct TimeOfDay {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;

  bool operator==(const TimeOfDay&) const = default;
};

// Hours, optionally ":" and minutes, optionally ":" and seconds, each a run
// of decimal digits, with any blanks before each number, before each ":"
// and at the end; missing fields count as 0; hours 0-23, minutes and
// seconds 0-59. Empty when the text does not parse.
std::optional<TimeOfDay> ParseTimeText(QStringView text);

}  // namespace model
