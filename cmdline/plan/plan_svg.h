#pragma once

// The week plan as a picture: a standalone SVG document with a grid of the
// seven days and their hours, one band a load with its on-intervals, the
// moment planned from, and the labels in the program's words.

#include <string>

#include "plan/week_plan.h"

namespace timerctl::plan {

std::string PlanSvg(const WeekPlan& plan);

}  // namespace timerctl::plan
