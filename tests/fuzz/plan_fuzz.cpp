// Any 74 bytes a timer may hold, planned: the on-intervals of each load are
// in order, apart and within the week, the warnings name rows 1-16 and loads
// 1-4, and the chart and the picture are drawn without fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plan/plan_chart.h"
#include "plan/plan_svg.h"
#include "plan/week_plan.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != LANVIK_IMAGE_SIZE) {
    return 0;
  }
  TDeviceImage image;
  std::memcpy(&image, data, sizeof image);
  const timerctl::plan::WeekPlan plan =
      timerctl::plan::PlanWeek(timerctl::plan::ImagePlanInput(image));

  check(eventrules::InWeek(plan.start));
  for (const auto& intervals : plan.on) {
    std::int32_t total = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
      const timerctl::plan::OnInterval& interval = intervals[i];
      check(interval.start >= 0 && interval.start < eventrules::kWeekSeconds);
      check(interval.length > 0 && interval.length <= eventrules::kWeekSeconds);
      // Two intervals never touch: they would be one.
      if (i > 0) {
        check(intervals[i - 1].start + intervals[i - 1].length < interval.start);
      }
      total += interval.length;
    }
    check(total <= eventrules::kWeekSeconds);
    if (intervals.size() > 1) {
      check(intervals.back().start + intervals.back().length <
            intervals.front().start + eventrules::kWeekSeconds);
    }
  }
  for (const timerctl::plan::PlanWarning& warning : plan.warnings) {
    check(warning.event >= 0 && warning.event <= eventrules::kEvents);
    check(warning.load >= 0 && warning.load <= eventrules::kLoads);
    for (const int row : warning.events) {
      check(row >= 1 && row <= eventrules::kEvents);
    }
    check(!warning.message.empty());
  }
  check(!timerctl::plan::PlanText(plan, timerctl::plan::Charset::utf8).empty());
  check(!timerctl::plan::PlanText(plan, timerctl::plan::Charset::ascii).empty());
  check(!timerctl::plan::PlanSvg(plan).empty());
  return 0;
}
