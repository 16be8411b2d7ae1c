#include "shared/time_text.h"

namespace timerctl::shared {
namespace {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? '0' + text : text;
}

}  // namespace

std::string TimeText(int hours, int minutes, int seconds) {
  return TwoDigits(hours) + ':' + TwoDigits(minutes) + ':' + TwoDigits(seconds);
}

}  // namespace timerctl::shared
