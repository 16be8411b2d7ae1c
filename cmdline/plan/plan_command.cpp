/*
 * Sets up the plan subcommand and runs it. AddPlanCommand binds the command line to a shared
 * PlanOptions and returns a callback; after parsing, RunPlan settles which options were given and
 * hands a PlanRequest to PlanCommand. That gets a PlanInput from a document or from an exchange
 * with the timer, plans the week, prints the warnings and delivers a chart, JSON or a picture.
 * Both sources end in the same PlanInput, so planning and output do not depend on where the table
 * came from.
 */
#include "plan/plan_command.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "document/document.h"
#include "document/document_text.h"
#include "exchange/write_check.h"
#include "plan/plan_chart.h"
#include "plan/plan_svg.h"
#include "plan/week_plan.h"
#include "shared/output.h"
#include "shared/run_exchange.h"

namespace timerctl::plan {
namespace {

using Json = nlohmann::ordered_json;
using shared::kExitSuccess;
using shared::kExitUsage;
using shared::Streams;

struct PlanRequest {
  // The document, "-" for standard input; none to read the timer.
  std::optional<std::string> file;
  bool json = false;
  bool ascii = false;
  // Where the picture goes, "-" for standard output; empty for none.
  std::string svg;
  // The file that takes what is printed; empty for standard output.
  std::string output;
  // Both files are written into rather than replaced.
  bool inPlace = false;
};

// Messages go to the error stream, which keeps the chart, JSON or picture on standard output free
// of them.
void PlanMessage(const Streams& io, const std::string& text) {
  io.err << "timerctl: plan: " << text << '\n' << std::flush;
}

// A timer holding the document: without a clock of its own, the one a
// write of it would set, this computer's.
PlanInput FromDocument(const document::TableDocument& table,
                       const shared::Environment& environment) {
  PlanInput input;
  input.loads = table.loads;
  if (table.clock) {
    input.clock = *table.clock;
  } else {
    // The time is read once and split up, so the weekday and the hour belong to the same moment
    // even around midnight. It comes from the environment, not straight from the system clock.
    const QDateTime now = shared::Now(environment);
    input.clock = {exchange::DeviceWeekday(now.date()), now.time().hour(), now.time().minute(),
                   now.time().second()};
  }
  for (std::size_t e = 0; e < table.records.size(); ++e) {
    SetRecord(input, e, table.records[e]);
  }
  return input;
}

// Weekdays count from 1 in the JSON: second 115200 of the week is weekday 2 and second 28800 of
// that day. The argument must already be reduced to one week.
Json MomentJson(std::int32_t secondOfWeek) {
  return {{"weekday", secondOfWeek / eventrules::kDaySeconds + 1},
          {"time", TimeText(secondOfWeek % eventrules::kDaySeconds)}};
}

// These spellings are part of the JSON output, so a program reading it depends on them. The switch
// has no default, which lets a compiler warn when a new kind is not handled; the empty string
// after it is for a value outside the enumeration.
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

// Json is the ordered variant, so keys are printed in the order they are assigned here.
std::string PlanJson(const WeekPlan& plan) {
  Json document;
  document["start"] = {{"weekday", plan.start.weekday},
                       {"hours", plan.start.hours},
                       {"minutes", plan.start.minutes},
                       {"seconds", plan.start.seconds}};
  Json loads = Json::array();
  for (std::size_t k = 0; k < plan.on.size(); ++k) {
    Json intervals = Json::array();
    for (const OnInterval& interval : plan.on[k]) {
      // The end wraps to the start of the week, so it can be earlier than the start; "seconds"
      // holds the true length.
      Json entry{{"start", MomentJson(interval.start)},
                 {"end", MomentJson((interval.start + interval.length) % eventrules::kWeekSeconds)},
                 {"seconds", interval.length},
                 {"runs_on", interval.runsOn}};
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
    // Zero stands for no particular event or load, and the key is then left out instead of being
    // printed as 0. Readers of the JSON must expect "event", "load" and "events" to be absent.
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

// `exchange` is used only when the request has no file.
int PlanCommand(const PlanRequest& request, const shared::ExchangeOptions& exchange,
                const Streams& io) {
  PlanInput input;
  if (request.file) {
    const std::optional<std::string> text = document::ReadDocumentText(*request.file, "plan", io);
    if (!text) {
      return kExitUsage;
    }
    const document::ParsedDocument document =
        document::ParseDocument(*text, document::DocumentUse::plan);
    // All problems of the document are reported in one go, and nothing is planned from a document
    // that has any.
    if (!document.problems.empty()) {
      const std::string source = *request.file == "-" ? "standard input" : *request.file;
      for (const std::string& problem : document.problems) {
        PlanMessage(io, source + ": " + problem);
      }
      return kExitUsage;
    }
    input = FromDocument(document.table, io.environment);
  } else {
    const shared::Ran ran = shared::RunExchange(shared::ReadAllRequest(), exchange, io);
    // The exchange's own status becomes the command's, and the image is used only after success.
    if (ran.status != kExitSuccess) {
      return ran.status;
    }
    input = ImagePlanInput(ran.image);
  }

  const WeekPlan plan = PlanWeek(input);
  // Warnings are printed whatever form the output takes, and do not change the exit status.
  for (const std::string& line : WarningLines(plan.warnings)) {
    PlanMessage(io, "warning: " + line);
  }
  // A picture meant for a file is written before the main output, so a failure here ends the
  // command with no chart or JSON delivered. After success the chart or JSON still follows.
  if (!request.svg.empty() && request.svg != "-" &&
      !shared::WriteOutputFile({request.svg, request.inPlace}, PlanSvg(plan), io.err)) {
    return shared::kExitExchangeFailed;
  }
  const bool utf8 = io.environment.utf8 && !request.ascii;
  // A picture on standard output takes the place of both other forms. It would silently win over
  // JSON, which is why RunPlan refuses that pair beforehand.
  return shared::Deliver(request.svg == "-" ? PlanSvg(plan)
                         : request.json     ? PlanJson(plan)
                                            : PlanText(plan, utf8 ? Charset::utf8 : Charset::ascii),
                         {request.output, request.inPlace}, io);
}

// The parser writes into these fields through references and the CLI::Option pointers belong to
// the app, so the struct must stay at one address from AddPlanCommand until the command has run.
struct PlanOptions {
  shared::ExchangeOptions exchange;
  std::string file;
  CLI::Option* fileOption = nullptr;
  CLI::Option* json = nullptr;
  PlanRequest request;
};

int RunPlan(PlanOptions& options, const Streams& io) {
  // Only the picture on standard output clashes with JSON; a picture written to a named file may
  // be combined with it.
  if (options.request.svg == "-" && options.json->count() > 0) {
    io.err << "timerctl: plan: --json and --svg - both print on standard output\n"
           << "See 'timerctl plan --help'.\n"
           << std::flush;
    return kExitUsage;
  }
  // A document is planned without a port.
  if (options.fileOption->count() > 0) {
    options.request.file = options.file;
  }
  return PlanCommand(options.request, options.exchange, io);
}

}  // namespace

shared::Command AddPlanCommand(CLI::App& app) {
  // Shared ownership keeps the bound fields alive after this function returns: the callback below
  // holds a copy of the pointer.
  const auto options = std::make_shared<PlanOptions>();
  CLI::App* plan = app.add_subcommand("plan", "show when each load is on across the week");
  options->fileOption =
      plan->add_option("FILE", options->file,
                       "A document as read --json prints it, - for standard input; without "
                       "it, the timer is read.");
  shared::AddExchange(plan, options->exchange);
  // Has to come after AddExchange, which is handed the struct that holds the port option. The
  // parser then refuses a command line naming both a port and a document.
  options->exchange.port.option->excludes(options->fileOption);
  options->json = plan->add_flag("--json", options->request.json,
                                 "Print the intervals and warnings as one JSON object.");
  plan->add_flag("--ascii", options->request.ascii,
                 "Draw the chart in ASCII, as on a terminal that does not take UTF-8.");
  plan->add_option("--svg", options->request.svg,
                   "Write the week as an SVG picture to FILE; - for standard output, in place "
                   "of the chart.")
      ->check(shared::NotEmptyFile())
      ->option_text("FILE");
  plan->add_option("--output", options->request.output,
                   "Write what would be printed to FILE in place of standard output; FILE is "
                   "replaced only once all of it was written.")
      ->check(shared::NotEmptyFile())
      ->option_text("FILE");
  shared::AddInPlace(plan, options->request.inPlace);
  return {plan, [options](const Streams& io) { return RunPlan(*options, io); }};
}

}  // namespace timerctl::plan
