// The command line: the command table, where each command adds itself with
// its options, then the one that was given runs. The parser's own short
// help lists them and points to the manual page, which has the whole.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <regex>

#include "doctor/doctor.h"
#include "plan/plan_command.h"
#include "readwrite/commands.h"
#include "shared/command.h"
#include "shared/exit_status.h"
#include "shared/output.h"
#include "timerctl.h"

namespace timerctl {
namespace {

using shared::Command;
using shared::kExitExchangeFailed;
using shared::kExitSuccess;
using shared::kExitUsage;
using shared::Streams;

constexpr const char* kManualLine = "The manual page has all of it: man timerctl";

// "read, write, ... or plan": the commands of `app`, as the help lists them.
std::string CommandNames(const CLI::App& app) {
  const std::vector<const CLI::App*> commands =
      app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
  std::string names;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
  }
  return names;
}

// The parser's messages in our words: they are what a user reads first.
// `commands`: what there is to give.
std::string OurWords(const std::string& text, const std::string& commands) {
  if (text == "A subcommand is required") {
    return "give a command: " + commands;
  }
  static const std::pair<std::regex, const char*> kRewrites[] = {
      {std::regex("^Requires at most 1 subcommands?$"), "give one command only"},
      {std::regex("^(.+) is required$"), "$1 is missing"},
      {std::regex("^(.+) excludes (.+)$"), "$1 and $2 do not go together"},
      {std::regex("^(.+): At Most ([0-9]+) required but received ([0-9]+)$"),
       "$1 takes $2 value, not $3"},
      {std::regex("^(.+): Value (.+) not in range (.+) to (.+)$"),
       "$1: $2 is not a number from $3 to $4"},
      {std::regex("^(.+): (.+) not in \\{(.+),(.+)\\}$"), "$1: $2 is not $3 or $4"},
      {std::regex("^Could not convert: (.+) = (.+)$"), "$1: $2 is not a number"},
      {std::regex("^(.+): ([0-9]+) required (.+) missing$"), "$1 needs a value"},
      {std::regex("^The value (.+) is not an allowed value for (.+)$"), "$2: $1 is not taken"},
  };
  for (const auto& [pattern, words] : kRewrites) {
    if (std::regex_match(text, pattern)) {
      return std::regex_replace(text, pattern, words);
    }
  }
  return text;
}

// The arguments left over, in the order they were given: the parser's own
// message lists them as it took them, last first.
std::string NotExpected(const CLI::App* app) {
  std::string words;
  for (const std::string& word : app->remaining(true)) {
    words += (words.empty() ? "" : " ") + word;
  }
  return "not expected here: " + words;
}

std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string command = app->get_name();
  for (const CLI::App* sub : app->get_subcommands()) {
    command += ' ' + sub->get_name();
  }
  const std::string text = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr
                               ? NotExpected(app)
                               : OurWords(error.what(), CommandNames(*app));
  return "timerctl: " + text + "\nSee '" + command + " --help'.\n";
}

// Each command, in the order the help lists them.
std::vector<Command> AddCommands(CLI::App& app, const doctor::DoctorSystem& machine) {
  std::vector<Command> commands{
      readwrite::AddReadCommand(app),         readwrite::AddWriteCommand(app),
      readwrite::AddSyncTimeCommand(app),     readwrite::AddSetLoadCommand(app),
      doctor::AddDoctorCommand(app, machine), plan::AddPlanCommand(app)};
  for (const Command& command : commands) {
    command.app->footer(std::string(kManualLine) + "\n");
  }
  return commands;
}

// `help [COMMAND]` is `[COMMAND] --help`, its arguments taken before the
// parser sees them; the overview names it in its text.
void AddHelp(CLI::App& app) {
  app.add_subcommand("help", "")->allow_extras()->group("");
}

std::optional<std::vector<std::string>> HelpArguments(const std::vector<std::string>& args,
                                                      const std::vector<Command>& commands,
                                                      const Streams& io) {
  if (args.size() == 1) {
    return std::vector<std::string>{"--help"};
  }
  const bool known = args.size() == 2 &&
                     std::any_of(commands.begin(), commands.end(),
                                 [&](const Command& c) { return c.app->get_name() == args[1]; });
  if (!known) {
    io.err << "timerctl: help: no command " << (args.size() > 1 ? args[1] : "") << '\n'
           << std::flush;
    return std::nullopt;
  }
  return std::vector<std::string>{args[1], "--help"};
}

// The first argument names a command, or is an option: one that names
// neither is a mistyped command, not a stray argument.
std::optional<std::string> UnknownCommand(const std::vector<std::string>& args,
                                          const std::vector<Command>& commands) {
  if (args.empty() || args.front().starts_with('-')) {
    return std::nullopt;
  }
  const bool known = std::any_of(commands.begin(), commands.end(), [&](const Command& command) {
    return command.app->get_name() == args.front();
  });
  if (known) {
    return std::nullopt;
  }
  std::string names;
  for (const Command& command : commands) {
    names += (names.empty() ? "" : ", ") + command.app->get_name();
  }
  return "no command " + args.front() + "; the commands are " + names;
}

// Options given before the command: each command takes its own after its
// name, so the line is named in the order that runs. Left to the parser
// when no command follows, or the first is one the overview takes.
std::optional<std::string> OptionsBeforeCommand(const std::vector<std::string>& args,
                                                const std::vector<Command>& commands) {
  if (args.empty() || !args.front().starts_with('-') || args.front() == "--help" ||
      args.front() == "-h" || args.front() == "--version") {
    return std::nullopt;
  }
  const auto named = std::find_if(args.begin(), args.end(), [&](const std::string& arg) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const Command& command) { return command.app->get_name() == arg; });
  });
  if (named == args.end()) {
    return std::nullopt;
  }
  std::string line = "timerctl " + *named;
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    if (arg != named) {
      line += ' ' + *arg;
    }
  }
  return "options go after the command: " + line;
}

int Parse(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
          std::ostream& err) {
  try {
    // The parser takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return app.exit(error, out, err) == 0 ? kExitSuccess : kExitUsage;
  }
  return -1;
}

// The parser with every command and option, and what runs each command.
struct CommandLine {
  CLI::App app{"The four-channel load timer from the command line.", "timerctl"};
  std::vector<Command> commands;

  explicit CommandLine(const doctor::DoctorSystem& machine) {
    app.failure_message(FailureMessage);
    app.require_subcommand(1);
    app.set_version_flag("--version", "timerctl " TIMERCTL_VERSION, "Print the version.");
    app.footer(std::string("timerctl help COMMAND, or timerctl COMMAND --help, for a command.\n") +
               kManualLine);
    commands = AddCommands(app, machine);
    AddHelp(app);
  }
};

int RunCommandLine(const std::vector<std::string>& args, const Streams& io,
                   const doctor::DoctorSystem& machine) {
  CommandLine line(machine);
  CLI::App& app = line.app;
  const std::vector<Command>& commands = line.commands;
  std::vector<std::string> given = args;
  if (!args.empty() && args.front() == "help") {
    const std::optional<std::vector<std::string>> help = HelpArguments(args, commands, io);
    if (!help) {
      return kExitUsage;
    }
    given = *help;
  } else if (const std::optional<std::string> unknown = UnknownCommand(args, commands)) {
    io.err << "timerctl: " << *unknown << ", help\nSee 'timerctl --help'.\n" << std::flush;
    return kExitUsage;
  } else if (const std::optional<std::string> order = OptionsBeforeCommand(args, commands)) {
    io.err << "timerctl: " << *order << "\nSee 'timerctl --help'.\n" << std::flush;
    return kExitUsage;
  }
  if (const int status = Parse(app, given, io.out, io.err); status >= 0) {
    return status;
  }
  const auto chosen = std::find_if(commands.begin(), commands.end(),
                                   [](const Command& command) { return command.app->parsed(); });
  return chosen->run(io);
}

}  // namespace

std::vector<CommandEntry> CommandTable() {
  const doctor::DoctorSystem machine{};
  const CommandLine line(machine);
  std::vector<CommandEntry> table;
  for (const Command& command : line.commands) {
    CommandEntry entry{command.app->get_name(), {}, {}};
    for (const CLI::Option* option : command.app->get_options()) {
      if (option->get_positional()) {
        entry.arguments.push_back(option->get_name(true));
        continue;
      }
      for (const std::string& name : option->get_lnames()) {
        entry.options.push_back(
            {"--" + name, option->get_type_size() == 0 ? "" : option->get_option_text()});
      }
      for (const std::string& name : option->get_snames()) {
        entry.options.push_back(
            {"-" + name, option->get_type_size() == 0 ? "" : option->get_option_text()});
      }
    }
    table.push_back(std::move(entry));
  }
  return table;
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const shared::Environment& environment,
        const doctor::DoctorSystem& machine) {
  const int status = RunCommandLine(args, {in, out, err, environment}, machine);
  // A script that stores the output must learn when it did not all arrive.
  if (!shared::FlushOutput(out, err)) {
    return status == kExitSuccess ? kExitExchangeFailed : status;
  }
  return status;
}

}  // namespace timerctl
