/*
 * Defines the options that commands share and settles the port a command runs on. The Add
 * functions tie options to the caller's fields, validators refuse bad text while the command line
 * is parsed, and OnPort later turns the port option into a number. The fields must therefore
 * outlive the parse, and AddPort must have run before Given is called.
 */
#include "shared/command.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "shared/default_port.h"
#include "shared/exit_status.h"

namespace timerctl::shared {
namespace {

constexpr const char* kPortHelp =
    "The timer's port: 1 for COM1, 2 for COM2 and so on. Default: the port chosen in the timer "
    "program, which it saves in its settings as \"com\" (0 for COM1).";

const CLI::Validator kDecimalPort(
    [](const std::string& text) -> std::string {
      // Ten digits hold the largest int and always fit a long long, so std::stoll cannot overflow.
      // Empty or non-digit text becomes 0 and is refused with the numbers below 1.
      const bool digits =
          !text.empty() && text.size() <= 10 &&
          std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
      const long long number = digits ? std::stoll(text) : 0;
      if (number < 1 || number > std::numeric_limits<int>::max()) {
        return "must be a port number in decimal, 1 for COM1, not " + text;
      }
      return {};
    },
    "N");

constexpr int kMostRetries = 100;

const CLI::Validator kRetries(
    [](const std::string& text) -> std::string {
      // Three digits are enough for the limit and keep std::stoi in range: "100" passes, while
      // "101" fails the comparison and "1000" the length.
      const bool digits =
          !text.empty() && text.size() <= 3 &&
          std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits || std::stoi(text) > kMostRetries) {
        return text + " is not a number from 0 to " + std::to_string(kMostRetries);
      }
      return {};
    },
    "N");

}  // namespace

// Reads the text as decimal, so "010" is port 10. The validator has already kept it within an int,
// so std::stoi does not throw on a parsed option.
std::optional<int> PortOption::Given() const {
  return option->count() > 0 ? std::optional(std::stoi(text)) : std::nullopt;
}

PortOption& AddPort(CLI::App* command, PortOption& port) {
  port.option =
      command->add_option("--port", port.text, kPortHelp)->check(kDecimalPort)->option_text("N");
  return port;
}

void AddExchange(CLI::App* command, ExchangeOptions& options) {
  AddPort(command, options.port);
  command
      ->add_option("--retry", options.retry,
                   "Repeat a failed exchange up to N times, a short pause between, saying so on "
                   "standard error (for cron jobs).")
      ->check(kRetries)
      ->option_text("N");
}

void AddNoVerify(CLI::App* command, ExchangeOptions& options) {
  command->add_flag("--no-verify", options.noVerify,
                    "Do not read the timer back after the write to check that it holds what was "
                    "sent (saves about the time of a read).");
}

CLI::Validator NotEmptyFile() {
  // A validator accepts by returning an empty string; other text is the error shown.
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        return text.empty() ? "must name a file (- for standard output)" : std::string();
      },
      "FILE");
}

void AddInPlace(CLI::App* command, bool& inPlace) {
  command->add_flag("--in-place", inPlace,
                    "Write into FILE itself rather than replace it with a new file written in "
                    "full beside it: for a folder that takes no new file. A failed write then "
                    "leaves FILE incomplete.");
}

// On a problem `command` is not run at all; otherwise its exit status is passed through unchanged.
int OnPort(const PortOption& port, const Streams& io, const std::function<int(int)>& command) {
  const PortChoice choice = ChoosePort(port.Given());
  if (!choice.problem.empty()) {
    io.err << "timerctl: " << choice.problem << '\n' << std::flush;
    return kExitUsage;
  }
  return command(choice.port);
}

}  // namespace timerctl::shared
