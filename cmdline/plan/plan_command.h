#pragma once

// `timerctl plan`: the week of the four loads, from the timer or from a
// document, as a chart, a picture or JSON, with warnings for events that
// never take effect.

#include <optional>
#include <string>

#include "commands.h"

namespace timerctl {

struct PlanRequest {
  // The document, "-" for standard input; none to read the timer.
  std::optional<std::string> file;
  bool json = false;
  bool ascii = false;
  // Where the picture goes, "-" for standard output; empty for none.
  std::string svg;
  // The file that takes what is printed; empty for standard output.
  std::string output;
};

// `link` is used only when the request has no file.
int PlanCommand(const PlanRequest& request, const Link& link, const Streams& io);

}  // namespace timerctl
