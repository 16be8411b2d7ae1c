#pragma once

// `timerctl plan`: the week of the four loads, from the timer or from a
// document, as a chart, a picture or JSON, with warnings for events that
// never take effect.

#include <CLI/CLI.hpp>

#include "shared/command.h"

namespace timerctl::plan {

shared::Command AddPlanCommand(CLI::App& app);

}  // namespace timerctl::plan
