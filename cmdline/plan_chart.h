#pragma once

// What `plan` prints on a terminal: the week chart, one line a load and day
// with half-hours across, then each load's on-intervals with their lengths
// and its hours on in the week. In the program's words with block
// characters, or all in ASCII for a terminal that does not take UTF-8.

#include <string>

#include "week_plan.h"

namespace timerctl {

enum class Charset { utf8, ascii };

std::string PlanText(const WeekPlan& plan, Charset charset);

}  // namespace timerctl
