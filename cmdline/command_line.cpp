// The command line: each command adds itself with its options and help
// page, then the one that was given runs on the port chosen.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "commands.h"
#include "default_port.h"
#include "doctor.h"
#include "help_texts.h"
#include "man_page.h"
#include "output.h"
#include "plan_command.h"
#include "timerctl.h"

namespace timerctl {
namespace {

// What runs once the command line has been parsed.
using Runner = std::function<int(const Streams&)>;

struct Command {
  CLI::App* app = nullptr;
  Runner run;
};

// --port as typed: decimal digits, as a person counts ports. The parser's
// own integers would take "010" as octal and "0x1" as hex.
struct PortOption {
  std::string text;
  CLI::Option* option = nullptr;

  std::optional<int> Given() const {
    return option->count() > 0 ? std::optional(std::stoi(text)) : std::nullopt;
  }
};

const CLI::Validator kDecimalPort(
    [](const std::string& text) -> std::string {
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

const CLI::Validator kNotEmpty(
    [](const std::string& text) -> std::string {
      return text.empty() ? "must name a file (- for standard output)" : std::string();
    },
    "FILE");

PortOption& AddPort(CLI::App* command, PortOption& port) {
  port.option = command->add_option("--port", port.text, help::kPortOption)
                    ->check(kDecimalPort)
                    ->option_text("N");
  return port;
}

// What every command that talks to the timer takes.
struct ExchangeOptions {
  PortOption port;
  int retry = 0;
  bool noVerify = false;
};

void AddExchange(CLI::App* command, ExchangeOptions& options) {
  AddPort(command, options.port);
  command
      ->add_option("--retry", options.retry,
                   "Repeat a failed exchange up to N times, a short pause between, saying so on "
                   "standard error (for cron jobs).")
      ->check(CLI::Range(0, 100))
      ->option_text("N");
}

void AddNoVerify(CLI::App* command, ExchangeOptions& options) {
  command->add_flag("--no-verify", options.noVerify,
                    "Do not read the timer back after the write to check that it holds what was "
                    "sent (saves about the time of a read).");
}

// Runs `command` on the port given, else the program's; exit status 2 when
// there is none.
int OnPort(const PortOption& port, const Streams& io, const std::function<int(int)>& command) {
  const PortChoice choice = ChoosePort(port.Given());
  if (!choice.problem.empty()) {
    io.err << "timerctl: " << choice.problem << '\n' << std::flush;
    return kExitUsage;
  }
  return command(choice.port);
}

Command AddRead(CLI::App& app, ManPageFormatter& pages) {
  struct Options {
    ExchangeOptions exchange;
    bool json = false;
    std::string output;
  };
  const auto options = std::make_shared<Options>();
  CLI::App* read = app.add_subcommand("read", "print the timer's clock, loads and events");
  AddExchange(read, options->exchange);
  read->add_flag("--json", options->json,
                 "Print one JSON object with stable English keys instead of the table.");
  read->add_option("--output", options->output,
                   "Write to FILE in place of standard output; FILE is replaced only once the "
                   "read succeeded and all of it was written.")
      ->check(kNotEmpty)
      ->option_text("FILE");
  pages.Describe(read, help::Read());
  return {
      read, [options](const Streams& io) {
        return OnPort(options->exchange.port, io, [&](int port) {
          return ReadCommand({port, options->exchange.retry}, options->json, options->output, io);
        });
      }};
}

Command AddWrite(CLI::App& app, ManPageFormatter& pages) {
  struct Options {
    ExchangeOptions exchange;
    std::string file;
  };
  const auto options = std::make_shared<Options>();
  CLI::App* write =
      app.add_subcommand("write", "write loads and events from a document, the clock from now");
  write
      ->add_option("FILE", options->file,
                   "The document, as read --json prints it; - for standard input.")
      ->required();
  AddExchange(write, options->exchange);
  AddNoVerify(write, options->exchange);
  pages.Describe(write, help::Write());
  return {write, [options](const Streams& io) {
            return OnPort(options->exchange.port, io, [&](int port) {
              return WriteCommand({port, options->exchange.retry}, options->file,
                                  !options->exchange.noVerify, io);
            });
          }};
}

Command AddSyncTime(CLI::App& app, ManPageFormatter& pages) {
  const auto options = std::make_shared<ExchangeOptions>();
  CLI::App* syncTime = app.add_subcommand("sync-time", "set the timer's clock from this computer");
  AddExchange(syncTime, *options);
  AddNoVerify(syncTime, *options);
  pages.Describe(syncTime, help::SyncTime());
  return {syncTime, [options](const Streams& io) {
            return OnPort(options->port, io, [&](int port) {
              return SyncTimeCommand({port, options->retry}, !options->noVerify, io);
            });
          }};
}

Command AddSetLoad(CLI::App& app, ManPageFormatter& pages) {
  struct Options {
    ExchangeOptions exchange;
    int load = 0;
    std::string state;
  };
  const auto options = std::make_shared<Options>();
  CLI::App* setLoad = app.add_subcommand("set-load", "switch one load on or off");
  setLoad->add_option("K", options->load, "The load, 1-4.")->required()->check(CLI::Range(1, 4));
  setLoad->add_option("STATE", options->state, "on or off: what load K is switched to.")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  AddExchange(setLoad, options->exchange);
  AddNoVerify(setLoad, options->exchange);
  pages.Describe(setLoad, help::SetLoad());
  return {setLoad, [options](const Streams& io) {
            return OnPort(options->exchange.port, io, [&](int port) {
              return SetLoadCommand({port, options->exchange.retry}, options->load,
                                    options->state == "on", !options->exchange.noVerify, io);
            });
          }};
}

Command AddDoctor(CLI::App& app, ManPageFormatter& pages) {
  struct Options {
    PortOption port;
    bool json = false;
  };
  const auto options = std::make_shared<Options>();
  CLI::App* doctor =
      app.add_subcommand("doctor", "find out why the timer does not answer, and how to fix it");
  AddPort(doctor, options->port);
  doctor->add_flag("--json", options->json, "Print the checks as one JSON object, for scripts.");
  pages.Describe(doctor, help::Doctor());
  return {doctor, [options](const Streams& io) {
            return OnPort(options->port, io,
                          [&](int port) { return DoctorCommand(port, options->json, io); });
          }};
}

struct PlanOptions {
  ExchangeOptions exchange;
  std::string file;
  CLI::Option* fileOption = nullptr;
  CLI::Option* json = nullptr;
  PlanRequest request;
};

int RunPlan(PlanOptions& options, const Streams& io) {
  if (options.request.svg == "-" && options.json->count() > 0) {
    io.err << "timerctl: plan: --json and --svg - both print on standard output\n"
           << "See 'timerctl plan --help'.\n"
           << std::flush;
    return kExitUsage;
  }
  // A document is planned without a port.
  if (options.fileOption->count() > 0) {
    options.request.file = options.file;
    return PlanCommand(options.request, {}, io);
  }
  return OnPort(options.exchange.port, io, [&](int port) {
    return PlanCommand(options.request, {port, options.exchange.retry}, io);
  });
}

Command AddPlan(CLI::App& app, ManPageFormatter& pages) {
  const auto options = std::make_shared<PlanOptions>();
  CLI::App* plan = app.add_subcommand("plan", "show when each load is on across the week");
  options->fileOption =
      plan->add_option("FILE", options->file,
                       "A document as read --json prints it, - for standard input; without "
                       "it, the timer is read.");
  AddExchange(plan, options->exchange);
  options->exchange.port.option->excludes(options->fileOption);
  options->json = plan->add_flag("--json", options->request.json,
                                 "Print the intervals and warnings as one JSON object.");
  plan->add_flag("--ascii", options->request.ascii,
                 "Draw the chart in ASCII, as on a terminal that does not take UTF-8.");
  plan->add_option("--svg", options->request.svg,
                   "Write the week as an SVG picture to FILE; - for standard output, in place "
                   "of the chart.")
      ->check(kNotEmpty)
      ->option_text("FILE");
  plan->add_option("--output", options->request.output,
                   "Write what would be printed to FILE in place of standard output; FILE is "
                   "replaced only once all of it was written.")
      ->check(kNotEmpty)
      ->option_text("FILE");
  pages.Describe(plan, help::Plan());
  return {plan, [options](const Streams& io) { return RunPlan(*options, io); }};
}

std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string command = app->get_name();
  for (const CLI::App* sub : app->get_subcommands()) {
    command += ' ' + sub->get_name();
  }
  return "timerctl: " + std::string(error.what()) + "\nSee '" + command + " --help'.\n";
}

std::vector<Command> AddCommands(CLI::App& app, ManPageFormatter& pages) {
  return {AddRead(app, pages),    AddWrite(app, pages),  AddSyncTime(app, pages),
          AddSetLoad(app, pages), AddDoctor(app, pages), AddPlan(app, pages)};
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

int RunCommandLine(const std::vector<std::string>& args, const Streams& io) {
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

  const std::vector<Command> commands = AddCommands(app, *pages);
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
        std::ostream& err, const Environment& environment) {
  const int status = RunCommandLine(args, {in, out, err, environment});
  // A script that stores the output must learn when it did not all arrive.
  if (!FlushOutput(out, err)) {
    return status == kExitSuccess ? kExitExchangeFailed : status;
  }
  return status;
}

}  // namespace timerctl
