// The command line: the command table, where each command adds itself with
// its options and gets its help page, then the one that was given runs.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>

#include "doctor/doctor.h"
#include "help_texts.h"
#include "man_page.h"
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

std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string command = app->get_name();
  for (const CLI::App* sub : app->get_subcommands()) {
    command += ' ' + sub->get_name();
  }
  return "timerctl: " + std::string(error.what()) + "\nSee '" + command + " --help'.\n";
}

// Each command with its help page, in the order the help lists them.
std::vector<Command> AddCommands(CLI::App& app, ManPageFormatter& pages,
                                 const doctor::DoctorSystem& machine) {
  const auto described = [&pages](Command command, ManPage page) {
    pages.Describe(command.app, std::move(page));
    return command;
  };
  return {described(readwrite::AddReadCommand(app), help::Read()),
          described(readwrite::AddWriteCommand(app), help::Write()),
          described(readwrite::AddSyncTimeCommand(app), help::SyncTime()),
          described(readwrite::AddSetLoadCommand(app), help::SetLoad()),
          described(doctor::AddDoctorCommand(app, machine), help::Doctor()),
          described(plan::AddPlanCommand(app), help::Plan())};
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

int RunCommandLine(const std::vector<std::string>& args, const Streams& io,
                   const doctor::DoctorSystem& machine) {
  CLI::App app("the four-channel load timer from the command line", "timerctl");
  // Set before the commands are added: they take the parent's formatter.
  const auto pages = std::make_shared<ManPageFormatter>(help::ExitStatus(), help::Files);
  app.formatter(pages);
  app.failure_message(FailureMessage);
  app.require_subcommand(1);
  app.set_version_flag("--version", "timerctl " TIMERCTL_VERSION);
  pages->Describe(&app, help::Overview());
  // The installed manual page is made from the same pages by the build: a
  // hidden option, answered once every command below has been added.
  app.add_flag_callback("--manual-roff",
                        [&] {
                          io.out << pages->Manual(&app, help::FilesInManual(), help::SeeAlso());
                          throw CLI::Success();
                        })
      ->group("");

  const std::vector<Command> commands = AddCommands(app, *pages, machine);
  AddHelp(app);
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
  }
  if (const int status = Parse(app, given, io.out, io.err); status >= 0) {
    return status;
  }
  const auto chosen = std::find_if(commands.begin(), commands.end(),
                                   [](const Command& command) { return command.app->parsed(); });
  return chosen->run(io);
}

}  // namespace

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
