#pragma once

// What `plan` prints on a terminal: the week chart, one line a load and day
// with half-hours across, then each load's on-intervals with their lengths
// and its hours on in the week. In the program's words with block
// characters, or all in ASCII for a terminal that does not take UTF-8.

#include <cstdint>
#include <string>

#include "plan/week_plan.h"

namespace timerctl::plan {

enum class Charset { utf8, ascii };

std::string PlanText(const WeekPlan& plan, Charset charset);

// A length of time in hours, minutes and seconds, as "78 ч 15 мин 30 с"
// (UTF-8) or "78 h 15 min 30 s"; parts that are zero are left out but the
// hours.
std::string LengthText(std::int32_t seconds, Charset charset);

}  // namespace timerctl::plan
