#pragma once

// Which port a command talks to: the one given with --port, else the one
// the timer program remembers.

#include <optional>
#include <string>

namespace timerctl::shared {

struct PortChoice {
  int port = 0;
  std::string problem;  // non-empty when no port could be chosen
};

// `given`, else the program's saved port list item ("com") + 1. A problem
// when its settings hold no port or cannot be read.
PortChoice ChoosePort(std::optional<int> given);

}  // namespace timerctl::shared
