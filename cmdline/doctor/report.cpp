/*
 * Turns finished checks into output and an exit status. In text mode Add prints each check at
 * once; in JSON mode nothing appears until Finish writes them all as one object.
 */
#include "doctor/report.h"

#include "shared/exit_status.h"

namespace timerctl::doctor {
namespace {

using shared::kExitExchangeFailed;
using shared::kExitSuccess;

}  // namespace

void Report::Add(Check check) {
  // Once set, the flag stays set, so a later passed check cannot hide a failure.
  failed_ = failed_ || check.result == Result::failed;
  if (!json_) {
    // Flushed so that a finished check is visible while a slow one follows.
    out_ << Text(check) << '\n' << std::flush;
  }
  checks_.push_back(std::move(check));
}

int Report::Finish(bool answered) {
  if (json_) {
    json checks = json::array();
    for (const Check& check : checks_) {
      json entry = {
          {"check", check.id}, {"result", Name(check.result)}, {"message", check.message}};
      if (!check.fix.empty()) {
        entry["fix"] = check.fix;
      }
      if (!check.details.empty()) {
        entry["details"] = check.details;
      }
      checks.push_back(std::move(entry));
    }
    // `device` is null when no name, or an empty one, was given through Device.
    const json document = {{"port", port_},
                           {"device", device_.empty() ? json(nullptr) : json(device_)},
                           {"checks", std::move(checks)},
                           {"answered", answered}};
    out_ << document.dump(2) << '\n' << std::flush;
  }
  // Warnings do not count here: an answer with warnings succeeds, an answer with one failed check
  // does not.
  return answered && !failed_ ? kExitSuccess : kExitExchangeFailed;
}

const char* Report::Name(Result result) {
  switch (result) {
    case Result::passed:
      return "passed";
    case Result::warning:
      return "warning";
    case Result::failed:
      break;
  }
  return "failed";
}

std::string Report::Text(const Check& check) {
  const char* mark = check.result == Result::passed    ? "✓"
                     : check.result == Result::warning ? "!"
                                                       : "✗";
  return std::string(mark) + ' ' + check.id + ": " + check.message +
         (check.fix.empty() ? "" : " — " + check.fix);
}

}  // namespace timerctl::doctor
