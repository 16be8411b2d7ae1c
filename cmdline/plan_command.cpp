/*
 * Plans the week from a document or from the timer itself and delivers the result. PlanCommand
 * fills one PlanInput, through FromDocument for a file and through ImagePlanInput for an image
 * read over the link. From there both sources take the same way: PlanWeek, the warnings on the
 * error stream, then SVG, JSON or text to the output. Problems and warnings go through Message and
 * so stay apart from the output.
 */
#include "plan_command.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "document.h"
#include "model/device_image.h"
#include "output.h"
#include "plan_chart.h"
#include "plan_svg.h"
#include "week_plan.h"

namespace timerctl {
namespace {

using Json = nlohmann::ordered_json;

void Message(const Streams& io, const std::string& text) {
  io.err << "timerctl: plan: " << text << '\n' << std::flush;
}

// A timer holding the document: without a clock of its own, the one a
// write of it would set, this computer's.
PlanInput FromDocument(const TableDocument& table, const Environment& environment) {
  // The `erased` flags keep their default false, as they are not set from a document; planning one
  // therefore yields no erased warning.
  PlanInput input;
  input.loads = table.loads;
  if (table.clock) {
    input.clock = *table.clock;
  } else {
    const QDateTime now = environment.now ? environment.now() : QDateTime::currentDateTime();
    input.clock = {model::DeviceWeekday(now.date()), now.time().hour(), now.time().minute(),
                   now.time().second()};
  }
  for (std::size_t e = 0; e < table.events.size(); ++e) {
    const EventEntry& entry = table.events[e];
    const std::optional<RecordTime> time = ParseRecordTime(entry.time);
    // The document counts loads from 1, the event table from 0.
    input.events[e] = {.load = entry.load - 1,
                       .on = entry.on,
                       .day = entry.day,
                       .hours = time ? time->hours : 0,
                       .minutes = time ? time->minutes : 0,
                       .seconds = time ? time->seconds : 0};
  }
  return input;
}

Json MomentJson(std::int32_t secondOfWeek) {
  // Weekdays count from 1 for Monday: second 90000 gives weekday 2, 01:00:00.
  return {{"weekday", secondOfWeek / eventrules::kDaySeconds + 1},
          {"time", TimeText(secondOfWeek % eventrules::kDaySeconds)}};
}

const char* KindName(WarningKind kind) {
  switch (kind) {
    case WarningKind::off:
      return "off";
    case WarningKind::no_day:
      return "no_day";
    case WarningKind::erased:
      return "erased";
    case WarningKind::bad_time:
      return "bad_time";
    case WarningKind::overridden:
      return "overridden";
    case WarningKind::never_off:
      return "never_off";
    case WarningKind::never_on:
      return "never_on";
    case WarningKind::clock:
      return "clock";
  }
  return "";
}

std::string PlanJson(const WeekPlan& plan) {
  // ordered_json keeps keys in the order of insertion, so the order of the statements here is the
  // order in the printed document.
  Json document;
  document["start"] = {{"weekday", plan.start.weekday},
                       {"hours", plan.start.hours},
                       {"minutes", plan.start.minutes},
                       {"seconds", plan.start.seconds}};
  Json loads = Json::array();
  for (std::size_t k = 0; k < plan.on.size(); ++k) {
    Json intervals = Json::array();
    for (const OnInterval& interval : plan.on[k]) {
      Json entry{{"start", MomentJson(interval.start)},
                 {"end", MomentJson((interval.start + interval.length) % eventrules::kWeekSeconds)},
                 {"seconds", interval.length}};
      if (interval.runsOn) {
        entry["runs_on"] = true;
      }
      intervals.push_back(std::move(entry));
    }
    const std::int32_t total = TotalSeconds(plan.on[k]);
    loads.push_back({{"load", k + 1},
                     {"on_seconds", total},
                     {"on_hours", total / 3600.0},
                     {"intervals", std::move(intervals)}});
  }
  document["loads"] = std::move(loads);
  Json warnings = Json::array();
  for (const PlanWarning& warning : plan.warnings) {
    Json entry{{"kind", KindName(warning.kind)}};
    // 0 means that the warning is not about one event; the key is then left out, as are a load of
    // 0 and an empty list below.
    if (warning.event != 0) {
      entry["event"] = warning.event;
    }
    if (warning.load != 0) {
      entry["load"] = warning.load;
    }
    if (!warning.events.empty()) {
      entry["events"] = warning.events;
    }
    entry["message"] = warning.message;
    warnings.push_back(std::move(entry));
  }
  document["warnings"] = std::move(warnings);
  return document.dump(2) + "\n";
}

}  // namespace

int PlanCommand(const PlanRequest& request, const Link& link, const Streams& io) {
  PlanInput input;
  if (request.file) {
    const std::optional<std::string> text = ReadDocumentText(*request.file, "plan", io);
    if (!text) {
      return kExitUsage;
    }
    const ParsedDocument document = ParseDocument(*text, DocumentUse::plan);
    // Every problem is printed before the command gives up, so they can be mended in one go.
    if (!document.problems.empty()) {
      const std::string source = *request.file == "-" ? "standard input" : *request.file;
      for (const std::string& problem : document.problems) {
        Message(io, source + ": " + problem);
      }
      return kExitUsage;
    }
    input = FromDocument(document.table, io.environment);
  } else {
    TDeviceImage image{};
    // The image is used only after a successful read; otherwise the read's status becomes the
    // command's own.
    if (const int status = ReadWholeImage(link, io, image); status != kExitSuccess) {
      return status;
    }
    input = ImagePlanInput(image);
  }

  const WeekPlan plan = PlanWeek(input);
  for (const std::string& line : WarningLines(plan.warnings)) {
    Message(io, "warning: " + line);
  }
  // A named SVG file is written besides the JSON or text, and before it, so a failure here leaves
  // nothing delivered. With "-" the SVG itself becomes the output below.
  if (!request.svg.empty() && request.svg != "-" &&
      !ReplaceFile(request.svg, PlanSvg(plan), io.err)) {
    return kExitExchangeFailed;
  }
  const bool utf8 = io.environment.utf8 && !request.ascii;
  // SVG on "-" wins over JSON, and JSON over text; the charset matters to the text alone.
  return Deliver(request.svg == "-" ? PlanSvg(plan)
                 : request.json     ? PlanJson(plan)
                                    : PlanText(plan, utf8 ? Charset::utf8 : Charset::ascii),
                 request.output, io);
}

}  // namespace timerctl
