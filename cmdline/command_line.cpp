// The command line: the commands with their arguments and help pages,
// then the one that was given, on the port chosen.
#include <CLI/CLI.hpp>
#include <limits>
#include <memory>
#include <optional>

#include "commands.h"
#include "default_port.h"
#include "doctor.h"
#include "help_texts.h"
#include "man_page.h"
#include "plan_command.h"
#include "timerctl.h"

namespace timerctl {
namespace {

struct Arguments {
  int port = 0;
  bool json = false;
  bool noVerify = false;
  std::string file;
  int load = 0;
  std::string state;
  std::string planFile;
  PlanRequest plan;
};

void AddNoVerify(CLI::App* command, Arguments& arguments) {
  command->add_flag("--no-verify", arguments.noVerify,
                    "Do not read the timer back after the write to check that it holds what was "
                    "sent (saves about the time of a read).");
}

CLI::Option* AddPort(CLI::App* command, Arguments& arguments) {
  return command->add_option("--port", arguments.port, help::kPortOption)
      ->check(CLI::Range(1, std::numeric_limits<int>::max()))
      ->option_text("N");
}

std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string command = app->get_name();
  for (const CLI::App* sub : app->get_subcommands()) {
    command += ' ' + sub->get_name();
  }
  return "timerctl: " + std::string(error.what()) + "\nSee '" + command + " --help'.\n";
}

}  // namespace

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& environment) {
  CLI::App app("the four-channel load timer from the command line", "timerctl");
  // Set before the commands are added: they take the parent's formatter.
  const auto pages = std::make_shared<ManPageFormatter>(help::ExitStatus(), help::Files);
  app.formatter(pages);
  app.failure_message(FailureMessage);
  app.require_subcommand(1);
  pages->Describe(&app, help::Overview());
  // The installed manual page is made from the same pages by the build: a
  // hidden option, answered once every command below has been added.
  app.add_flag_callback("--manual-roff",
                        [&] {
                          out << pages->Manual(&app, help::FilesInManual(), help::SeeAlso());
                          throw CLI::Success();
                        })
      ->group("");

  Arguments arguments;
  CLI::App* read = app.add_subcommand("read", "print the timer's clock, loads and events");
  const CLI::Option* readPort = AddPort(read, arguments);
  read->add_flag("--json", arguments.json,
                 "Print one JSON object with stable English keys instead of the table.");
  pages->Describe(read, help::Read());

  CLI::App* write =
      app.add_subcommand("write", "write loads and events from a document, the clock from now");
  write
      ->add_option("FILE", arguments.file,
                   "The document, as read --json prints it; - for standard input.")
      ->required();
  const CLI::Option* writePort = AddPort(write, arguments);
  AddNoVerify(write, arguments);
  pages->Describe(write, help::Write());

  CLI::App* syncTime = app.add_subcommand("sync-time", "set the timer's clock from this computer");
  const CLI::Option* syncTimePort = AddPort(syncTime, arguments);
  AddNoVerify(syncTime, arguments);
  pages->Describe(syncTime, help::SyncTime());

  CLI::App* setLoad = app.add_subcommand("set-load", "switch one load on or off");
  setLoad->add_option("K", arguments.load, "The load, 1-4.")->required()->check(CLI::Range(1, 4));
  setLoad->add_option("STATE", arguments.state, "on or off: what load K is switched to.")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  const CLI::Option* setLoadPort = AddPort(setLoad, arguments);
  AddNoVerify(setLoad, arguments);
  pages->Describe(setLoad, help::SetLoad());

  CLI::App* doctor =
      app.add_subcommand("doctor", "find out why the timer does not answer, and how to fix it");
  const CLI::Option* doctorPort = AddPort(doctor, arguments);
  doctor->add_flag("--json", arguments.json, "Print the checks as one JSON object, for scripts.");
  pages->Describe(doctor, help::Doctor());

  CLI::App* plan = app.add_subcommand("plan", "show when each load is on across the week");
  CLI::Option* planFile =
      plan->add_option("FILE", arguments.planFile,
                       "A document as read --json prints it, - for standard input; without "
                       "it, the timer is read.");
  CLI::Option* planPort = AddPort(plan, arguments);
  planPort->excludes(planFile);
  CLI::Option* planJson = plan->add_flag("--json", arguments.plan.json,
                                         "Print the intervals and warnings as one JSON object.");
  plan->add_flag("--ascii", arguments.plan.ascii,
                 "Draw the chart in ASCII, as on a terminal that does not take UTF-8.");
  plan->add_option("--svg", arguments.plan.svg,
                   "Write the week as an SVG picture to FILE; - for standard output, in place "
                   "of the chart.")
      ->option_text("FILE");
  pages->Describe(plan, help::Plan());

  try {
    // The parser takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return app.exit(error, out, err) == 0 ? kExitSuccess : kExitUsage;
  }

  const Streams io{in, out, err, environment};
  if (plan->parsed() && arguments.plan.svg == "-" && planJson->count() > 0) {
    err << "timerctl: plan: --json and --svg - both print on standard output\n"
        << "See 'timerctl plan --help'.\n"
        << std::flush;
    return kExitUsage;
  }
  // A document is planned without a port.
  if (plan->parsed() && planFile->count() > 0) {
    arguments.plan.file = arguments.planFile;
    return PlanCommand(arguments.plan, 0, io);
  }

  const CLI::Option* portOption = read->parsed()       ? readPort
                                  : write->parsed()    ? writePort
                                  : syncTime->parsed() ? syncTimePort
                                  : doctor->parsed()   ? doctorPort
                                  : plan->parsed()     ? planPort
                                                       : setLoadPort;
  const PortChoice choice =
      ChoosePort(portOption->count() > 0 ? std::optional(arguments.port) : std::nullopt);
  if (!choice.problem.empty()) {
    err << "timerctl: " << choice.problem << '\n' << std::flush;
    return kExitUsage;
  }

  if (read->parsed()) {
    return ReadCommand(choice.port, arguments.json, io);
  }
  if (write->parsed()) {
    return WriteCommand(choice.port, arguments.file, !arguments.noVerify, io);
  }
  if (syncTime->parsed()) {
    return SyncTimeCommand(choice.port, !arguments.noVerify, io);
  }
  if (doctor->parsed()) {
    return DoctorCommand(choice.port, arguments.json, io);
  }
  if (plan->parsed()) {
    return PlanCommand(arguments.plan, choice.port, io);
  }
  return SetLoadCommand(choice.port, arguments.load, arguments.state == "on", !arguments.noVerify,
                        io);
}

}  // namespace timerctl
