// The command line around the exchanges: which port, help pages, usage
// errors and the progress line.
#include <gtest/gtest.h>

#include <QSettings>
#include <functional>
#include <nlohmann/json.hpp>

#include "model/event_table.h"
#include "model/settings_store.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

void SaveProgramSettings(std::int32_t com) {
  ASSERT_FALSE(model::SaveSettings(model::TimerSettings{com, false}));
}

class PortChoice : public TimerctlTest {
 protected:
  void SetUp() override {
    TimerctlTest::SetUp();
    // A device on COM3 that tells itself apart from COM1's.
    virtualtimer::Image other = virtualtimer::new_device_image(5, 8, 30, 0);
    other[kLoads + 3] = 1;
    virtualtimer::set_device_image(3, other);
  }

  static nlohmann::json Loads(const Outcome& read) {
    return nlohmann::json::parse(read.out)["loads"];
  }
};

TEST_F(PortChoice, DefaultsToThePortSavedByTheProgram) {
  SaveProgramSettings(2);  // item 2: COM3
  const Outcome read = Run({"read", "--json"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(Loads(read), (nlohmann::json{false, false, false, true}));
}

TEST_F(PortChoice, GivenPortWinsOverTheSavedOne) {
  SaveProgramSettings(2);
  const Outcome read = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(Loads(read), (nlohmann::json{true, false, true, false}));
}

struct NoPort {
  const char* name;
  std::function<void()> settings;
  std::string message;
};

void PrintTo(const NoPort& row, std::ostream* os) {
  *os << row.name;
}

const std::string kNoPort =
    "timerctl: no port: give --port N (1 for COM1), or choose the port in the timer program\n";

const NoPort kNoPorts[] = {
    {"NoSettings", [] {}, kNoPort},
    {"NoPortChosen", [] { SaveProgramSettings(-1); }, kNoPort},
    {"OutsideTheList", [] { SaveProgramSettings(4); }, kNoPort},
    {"Unreadable",
     [] {
       QSettings store(QStringLiteral("Marven"), QStringLiteral("Vestrel"));
       store.setValue(QStringLiteral("com"), QStringLiteral("COM1"));
       store.setValue(QStringLiteral("auto"), 0);
     },
     "timerctl: no --port given, and the timer program's settings cannot be read: Invalid data "
     "type for 'com'\n"},
};

class WithoutPort : public TimerctlTest, public ::testing::WithParamInterface<NoPort> {};

TEST_P(WithoutPort, ExitsWith2BeforeAnyExchange) {
  GetParam().settings();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"read"},
                                               {"sync-time"},
                                               {"set-load", "1", "off"},
                                               {"doctor"},
                                               {"plan"}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << args[0];
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, GetParam().message);
  }
  EXPECT_TRUE(NothingExchanged());
}

INSTANTIATE_TEST_SUITE_P(Settings, WithoutPort, ::testing::ValuesIn(kNoPorts),
                         [](const auto& info) { return std::string(info.param.name); });

struct HelpPage {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> contents;
};

void PrintTo(const HelpPage& row, std::ostream* os) {
  *os << row.name;
}

const HelpPage kHelpPages[] = {
    {"Overview",
     {"--help"},
     {"NAME\n       timerctl - ", "COMMANDS\n       read\n", "       sync-time\n",
      "30 3 * * * timerctl sync-time --port 1"}},
    {"Read",
     {"read", "--help"},
     {"NAME\n       timerctl read - ", "       timerctl read [--json] [--port N]\n", "--json",
      "\"raw\""}},
    {"Write", {"write", "-h"}, {"NAME\n       timerctl write - ", "ARGUMENTS\n       FILE\n"}},
    {"SyncTime",
     {"sync-time", "--help"},
     {"NAME\n       timerctl sync-time - ", "30 3 * * * timerctl sync-time --port 1"}},
    {"SetLoad",
     {"set-load", "--help"},
     {"NAME\n       timerctl set-load - ", "       K\n", "       STATE\n"}},
    {"Doctor",
     {"doctor", "--help"},
     {"NAME\n       timerctl doctor - ", "       --json\n", "  console  "}},
    {"Plan",
     {"plan", "--help"},
     {"NAME\n       timerctl plan - ", "ARGUMENTS\n       FILE\n", "       --svg FILE\n",
      "       --ascii\n", "never_off"}},
};

class Help : public TimerctlTest, public ::testing::WithParamInterface<HelpPage> {};

TEST_P(Help, IsAManualPage) {
  const Outcome help = Run(GetParam().args);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  std::vector<std::string> sections = {"NAME\n",        "SYNOPSIS\n", "DESCRIPTION\n", "OPTIONS\n",
                                       "EXIT STATUS\n", "FILES\n",    "EXAMPLES\n"};
  std::size_t at = 0;
  for (const std::string& section : sections) {
    const std::size_t found = help.out.find(section, at);
    EXPECT_NE(found, std::string::npos) << section << " in order in\n" << help.out;
    at = found == std::string::npos ? at : found;
  }
  for (const std::string& content : GetParam().contents) {
    EXPECT_NE(help.out.find(content), std::string::npos) << content << " in\n" << help.out;
  }
  if (GetParam().args.size() > 1) {
    EXPECT_NE(help.out.find("       --port N\n"), std::string::npos);
  }
  std::size_t lineStart = 0;
  for (std::size_t end; (end = help.out.find('\n', lineStart)) != std::string::npos;
       lineStart = end + 1) {
    const std::string line = help.out.substr(lineStart, end - lineStart);
    EXPECT_LE(QString::fromStdString(line).size(), 79) << line;
  }
  EXPECT_TRUE(NothingExchanged());
}

INSTANTIATE_TEST_SUITE_P(Pages, Help, ::testing::ValuesIn(kHelpPages),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines of a help page's section that start in the entry column: the
// commands, arguments and options it names.
std::vector<std::string> EntriesOf(const std::string& page, const std::string& section) {
  std::vector<std::string> entries;
  std::size_t at = page.find(section + '\n');
  if (at == std::string::npos) {
    return entries;
  }
  at += section.size() + 1;
  for (std::size_t end; (end = page.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = page.substr(at, end - at);
    if (!line.empty() && line.front() != ' ') {
      break;  // the next section
    }
    if (line.starts_with("       ") && line.size() > 7 && line[7] != ' ') {
      entries.push_back(line.substr(7));
    }
  }
  return entries;
}

// As the manual page writes text.
std::string Roff(const std::string& text) {
  std::string roff;
  roff.reserve(text.size());
  for (const char c : text) {
    if (c == '-') {
      roff += '\\';
    }
    roff += c;
  }
  return roff;
}

// The installed manual holds every command the tool has, each with the
// synopsis and the arguments and options of its own help page, and leaves
// out the hidden option that prints it.
TEST_F(TimerctlTest, ManualHoldsEveryCommandsHelpPage) {
  const Outcome manual = Run({"--manual-roff"});
  ASSERT_EQ(manual.status, 0) << manual.err;
  EXPECT_EQ(manual.err, "");
  EXPECT_TRUE(manual.out.starts_with(".SH \"NAME\"\ntimerctl \\- ")) << manual.out;

  const Outcome overview = Run({"--help"});
  EXPECT_EQ(overview.out.find("manual"), std::string::npos) << overview.out;
  const std::vector<std::string> commands = EntriesOf(overview.out, "COMMANDS");
  ASSERT_GE(commands.size(), 4u) << overview.out;
  for (const std::string& command : commands) {
    const std::size_t start = manual.out.find(".SS \"" + Roff(command) + " \\- ");
    ASSERT_NE(start, std::string::npos) << command << " in\n" << manual.out;
    const std::string subsection =
        manual.out.substr(start, manual.out.find("\n.S", start + 1) - start);

    const std::string page = Run({command, "--help"}).out;
    std::vector<std::string> expected;
    for (const std::string& usage : EntriesOf(page, "SYNOPSIS")) {
      expected.push_back(Roff(usage) + '\n');
    }
    for (const char* section : {"ARGUMENTS", "OPTIONS"}) {
      for (const std::string& entry : EntriesOf(page, section)) {
        // "--port N" is written as the names in bold, the value in italics.
        expected.push_back(Roff(entry.substr(0, entry.find(' '))));
      }
    }
    for (const std::string& text : expected) {
      EXPECT_NE(subsection.find(text), std::string::npos) << command << ": " << text << " in\n"
                                                          << subsection;
    }
  }
  EXPECT_TRUE(NothingExchanged());
}

struct BadUsage {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const BadUsage& row, std::ostream* os) {
  *os << row.name;
}

const BadUsage kBadUsages[] = {
    {"NoCommand", {}, "timerctl: A subcommand is required"},
    {"UnknownCommand", {"frobnicate"}, "timerctl: "},
    {"LoadOutOfRange", {"set-load", "5", "on"}, "timerctl: K: "},
    {"LoadStateMaybe", {"set-load", "1", "maybe", "--port", "1"}, "timerctl: STATE: "},
    {"LoadStateMissing", {"set-load", "1", "--port", "1"}, "timerctl: STATE is required"},
    {"PortZero", {"read", "--port", "0"}, "timerctl: --port: "},
    {"DoctorPortZero", {"doctor", "--port", "0"}, "timerctl: --port: "},
    {"PortNotANumber", {"read", "--port", "one"}, "timerctl: --port: "},
    {"PortTooLarge", {"read", "--port", "99999999999"}, "timerctl: --port: "},
    {"NoFile", {"write", "--port", "1"}, "timerctl: FILE is required"},
    {"FileMissing",
     {"write", "/nonexistent/timer.json", "--port", "1"},
     "timerctl: write: cannot read /nonexistent/timer.json: No such file or directory\n"},
    {"ExtraArgument", {"sync-time", "now", "--port", "1"}, "timerctl: "},
    {"PlanFileAndPort", {"plan", "timer.json", "--port", "1"}, "timerctl: FILE excludes --port"},
    {"PlanJsonAndSvgBothOnStandardOutput",
     {"plan", "--json", "--svg", "-", "--port", "1"},
     "timerctl: plan: --json and --svg - both print on standard output\n"},
    {"PlanFileMissing",
     {"plan", "/nonexistent/timer.json"},
     "timerctl: plan: cannot read /nonexistent/timer.json: No such file or directory\n"},
};

class Usage : public TimerctlTest, public ::testing::WithParamInterface<BadUsage> {};

TEST_P(Usage, ExitsWith2BeforeAnyExchange) {
  const Outcome outcome = Run(GetParam().args);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind(GetParam().message, 0), 0u) << outcome.err;
  EXPECT_TRUE(NothingExchanged());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Usage, ::testing::ValuesIn(kBadUsages),
                         [](const auto& info) { return std::string(info.param.name); });

// The line is drawn at once and erased at the end, so nothing of it is left
// before what follows on the terminal.
TEST_F(TimerctlTest, ProgressLineOnlyOnATerminal) {
  const Outcome shown = Run({"read", "--port", "1"}, {}, true);
  ASSERT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err.rfind("\r\x1b[Ktimerctl: reading COM1  0.0 s of 4.7 s", 0), 0u) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r\x1b[K")) << shown.err;
  EXPECT_FALSE(shown.out.empty());

  // The expected time counts the read-back that checks the write.
  const Outcome failed = Run({"set-load", "1", "on", "--port", "2"}, {}, true);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("COM2: switching load 1 on  0.0 s of 6.6 s"), std::string::npos)
      << failed.err;
  EXPECT_TRUE(failed.err.ends_with(
      "\r\x1b[Ktimerctl: no valid answer from the timer on COM2. Likely "
      "causes, the likeliest first: the timer is not connected, or not to "
      "this port; this computer was too busy to keep the line's timing (try "
      "again, or give --retry N). timerctl doctor --port 2 checks the port.\n"))
      << failed.err;

  const Outcome quiet = Run({"read", "--port", "1"}, {}, false);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace timerctl::testing
