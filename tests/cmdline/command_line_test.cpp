// The command line around the exchanges: which port, help pages, usage
// errors and the progress line.
#include <gtest/gtest.h>

#include <QSettings>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "model/event_table.h"
#include "model/settings_store.h"
#include "timerctl.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

// The port is saved as an item of a list counted from 0, so 2 means COM3, and -1 stands for no
// choice. ASSERT_FALSE takes a result that converts to false as success. A failure here returns
// from this helper only, and the calling test runs on.
void SaveProgramSettings(std::int32_t com) {
  ASSERT_FALSE(model::SaveSettings(model::TimerSettings{com, false}));
}

class PortChoice : public TimerctlTest {
 protected:
  void SetUp() override {
    TimerctlTest::SetUp();
    // A device on COM3 that tells itself apart from COM1's.
    virtualtimer::Image other = virtualtimer::new_device_image(5, 8, 30, 0);
    // The fourth load on and the rest off: a read of COM3 gives false, false, false, true where
    // COM1 gives true, false, true, false, so the loads alone tell which port was read.
    other[kLoads + 3] = 1;
    virtualtimer::set_device_image(3, other);
  }

  // The parser throws on text that is not JSON, so callers assert status 0 first and a failed read
  // shows its own error text instead.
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
  // COM3 stays saved and has a device, so a read that passed over --port would still succeed, but
  // with the other loads.
  SaveProgramSettings(2);
  const Outcome read = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(Loads(read), (nlohmann::json{true, false, true, false}));
}

struct NoPort {
  const char* name;
  // Kept as a function because the table is built before any test runs; the test calls it once its
  // fixture is set up.
  std::function<void()> settings;
  std::string message;
};

// GoogleTest finds this by the argument's type and prints the row's name in its reports.
void PrintTo(const NoPort& row, std::ostream* os) {
  *os << row.name;
}

// Must stand above the table: its rows copy this string, and within one source file such objects
// are initialised in the order they are written.
const std::string kNoPort =
    "timerctl: no port: give --port N (1 for COM1), or choose the port in the timer program\n";

// An item outside the list (4) is answered just like no choice (-1) and no settings at all. Only
// settings that are there but cannot be read get a message of their own.
const NoPort kNoPorts[] = {
    {"NoSettings", [] {}, kNoPort},
    {"NoPortChosen", [] { SaveProgramSettings(-1); }, kNoPort},
    {"OutsideTheList", [] { SaveProgramSettings(4); }, kNoPort},
    {"Unreadable",
     [] {
       // Written through QSettings directly, since SaveProgramSettings takes only a number and
       // this row needs text under "com". Both names must match those the program's settings are
       // read under, or the row would find no settings and get the kNoPort message. The store goes
       // out of scope when the lambda ends, which writes its values out before the command runs.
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
  // The first element spells out its type so that the bare braces after it can be converted to it.
  // Here plan has neither FILE nor --port, so it too falls back on the saved port.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"read"},
                                               {"sync-time"},
                                               {"set-load", "1", "off"},
                                               {"doctor"},
                                               {"plan"}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << args[0];
    EXPECT_EQ(outcome.out, "");
    // Compared whole, so the message comes once, with nothing around it, and reads the same for
    // each command.
    EXPECT_EQ(outcome.err, GetParam().message);
  }
  EXPECT_TRUE(NothingExchanged());
}

// The row's name becomes part of the test's name, so it must be unique in its table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Settings, WithoutPort, ::testing::ValuesIn(kNoPorts),
                         [](const auto& info) { return std::string(info.param.name); });

struct HelpPage {
  const char* name;
  std::vector<std::string> args;
  // Pieces of text that must each occur somewhere in the page; their order is not checked.
  std::vector<std::string> contents;
};

void PrintTo(const HelpPage& row, std::ostream* os) {
  *os << row.name;
}

// The parser's short help; the manual page has the rest.
const HelpPage kHelpPages[] = {
    {"Overview",
     {"--help"},
     {"Usage: timerctl", "read", "sync-time", "set-load", "doctor", "plan", "--version"}},
    {"Read", {"read", "--help"}, {"Usage: timerctl read", "--json", "--retry", "--output"}},
    {"Write", {"write", "-h"}, {"Usage: timerctl write", "FILE", "--no-verify", "--retry"}},
    {"SyncTime", {"sync-time", "--help"}, {"Usage: timerctl sync-time", "--retry"}},
    {"SetLoad", {"set-load", "--help"}, {"Usage: timerctl set-load", "K", "STATE"}},
    {"Doctor", {"doctor", "--help"}, {"Usage: timerctl doctor", "--json"}},
    {"Plan", {"plan", "--help"}, {"Usage: timerctl plan", "FILE", "--svg", "--ascii", "--output"}},
    {"HelpCommand", {"help", "plan"}, {"Usage: timerctl plan", "--svg"}},
};

class Help : public TimerctlTest, public ::testing::WithParamInterface<HelpPage> {};

TEST_P(Help, IsShortAndPointsToTheManualPage) {
  const Outcome help = Run(GetParam().args);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const std::string& content : GetParam().contents) {
    EXPECT_NE(help.out.find(content), std::string::npos) << content << " in\n" << help.out;
  }
  EXPECT_NE(help.out.find("man timerctl"), std::string::npos) << help.out;
  // A single argument is the bare --help, the overview of the program. Rows with two arguments ask
  // for one command's page, and there --port must be named.
  if (GetParam().args.size() > 1) {
    EXPECT_NE(help.out.find("--port"), std::string::npos);
  }
  EXPECT_TRUE(NothingExchanged());
}

INSTANTIATE_TEST_SUITE_P(Pages, Help, ::testing::ValuesIn(kHelpPages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerctlTest, HelpOfACommandIsItsHelpOption) {
  EXPECT_EQ(Run({"help", "write"}).out, Run({"write", "--help"}).out);
  EXPECT_EQ(Run({"help"}).out, Run({"--help"}).out);
}

// As the manual page writes text.
std::string Roff(const std::string& text) {
  // A bare hyphen in roff may be typeset as a hyphen rather than a minus, so the page escapes each
  // one: --json becomes \-\-json and sync-time becomes sync\-time.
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

std::string ManualPage() {
  // The path is a macro set by the build. A file that does not open gives an empty string, which
  // the test's first assertion turns into a failure that prints the path.
  std::ifstream file(TIMERCTL_MANUAL_PAGE);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The page is written by hand: it must keep up with the parser, naming each
// command in a subsection of its own, and there each argument and option.
TEST(ManualPage, NamesEveryCommandAndOptionTheParserKnows) {
  const std::string page = ManualPage();
  ASSERT_NE(page.find(".SH COMMANDS"), std::string::npos) << TIMERCTL_MANUAL_PAGE;
  // Runs from the heading to the end of the page, not just to the next section.
  const std::string options = page.substr(page.find(".SH OPTIONS"));
  const std::vector<CommandEntry> table = CommandTable();
  // An empty or cut-off table would let the loop below pass having checked little or nothing.
  ASSERT_GE(table.size(), 6u);
  for (const CommandEntry& command : table) {
    // For sync-time this looks for .SS "sync\-time \- and a space; the dash after the name keeps a
    // longer name from matching.
    const std::size_t start = page.find(".SS \"" + Roff(command.name) + " \\- ");
    ASSERT_NE(start, std::string::npos) << command.name;
    // The subsection ends before the next line that starts with .S, be it .SS or .SH. With no such
    // line, find gives npos, the count becomes huge and substr stops at the end of the page.
    // Another macro starting with .S inside a subsection would cut it short.
    const std::string subsection = page.substr(start, page.find("\n.S", start + 1) - start);
    EXPECT_NE(page.find("\ntimerctl " + Roff(command.name) + " "), std::string::npos)
        << command.name << " in the synopsis";
    for (const std::string& argument : command.arguments) {
      EXPECT_NE(subsection.find("\\fB" + argument + "\\fR"), std::string::npos)
          << command.name << ": " << argument;
    }
    for (const OptionEntry& option : command.options) {
      // Every command's help option is described once, for all.
      const std::string& where =
          option.name == "-h" || option.name == "--help" ? options : subsection;
      std::string entry = Roff(option.name);
      EXPECT_NE(where.find(entry), std::string::npos) << command.name << ": " << option.name;
      // An empty value means the option takes none. Otherwise name and value must stand side by
      // side, the name bold and the value italic: --port with N is sought as \fB\-\-port\fR
      // \fIN\fR.
      if (!option.value.empty()) {
        EXPECT_NE(where.find("\\fB" + entry + "\\fR \\fI" + option.value + "\\fR"),
                  std::string::npos)
            << command.name << ": " << option.name << " " << option.value;
      }
    }
  }
  // --version is given without a command, so it is looked for apart from the commands' own
  // options.
  EXPECT_NE(options.find("\\-\\-version"), std::string::npos);
}

struct BadUsage {
  const char* name;
  std::vector<std::string> args;
  // How standard error must begin. A row whose message ends in a newline fixes a whole line; a
  // shorter one leaves the rest of the wording free.
  std::string message;
};

void PrintTo(const BadUsage& row, std::ostream* os) {
  *os << row.name;
}

// A missing port also ends with status 2, so many rows give --port 1 to leave their own mistake as
// the only one. LoadOutOfRange gives no port and still expects the message about K, so K is judged
// first. RetryWithoutNumber puts --retry last, since a following word could be taken as its value.
const BadUsage kBadUsages[] = {
    {"NoCommand", {}, "timerctl: give a command: read, write, sync-time, set-load, doctor or plan"},
    {"UnknownCommand", {"frobnicate"}, "timerctl: "},
    {"LoadOutOfRange", {"set-load", "5", "on"}, "timerctl: K: 5 is not a number from 1 to 4\n"},
    {"LoadStateMaybe",
     {"set-load", "1", "maybe", "--port", "1"},
     "timerctl: STATE: maybe is not on or off\n"},
    {"LoadStateMissing", {"set-load", "1", "--port", "1"}, "timerctl: STATE is missing\n"},
    {"RetryNotANumber",
     {"read", "--retry", "abc", "--port", "1"},
     "timerctl: --retry: abc is not a number from 0 to 100\n"},
    {"RetryTooMany",
     {"read", "--retry", "101", "--port", "1"},
     "timerctl: --retry: 101 is not a number from 0 to 100\n"},
    {"RetryWithoutNumber", {"read", "--port", "1", "--retry"}, "timerctl: --retry needs a value"},
    {"PortZero", {"read", "--port", "0"}, "timerctl: --port: "},
    {"DoctorPortZero", {"doctor", "--port", "0"}, "timerctl: --port: "},
    {"PortNotANumber", {"read", "--port", "one"}, "timerctl: --port: "},
    {"PortTooLarge", {"read", "--port", "99999999999"}, "timerctl: --port: "},
    {"NoFile", {"write", "--port", "1"}, "timerctl: FILE is missing\n"},
    {"FileMissing",
     {"write", "/nonexistent/timer.json", "--port", "1"},
     "timerctl: write: cannot read /nonexistent/timer.json: No such file or directory\n"},
    {"ExtraArgument", {"sync-time", "now", "--port", "1"}, "timerctl: "},
    {"ExtraArguments",
     {"read", "--port", "1", "now", "later"},
     "timerctl: not expected here: now later\n"},
    {"OptionsBeforeTheCommand",
     {"--port", "1", "read", "--json"},
     "timerctl: options go after the command: timerctl read --port 1 --json\n"},
    {"PlanFileAndPort",
     {"plan", "timer.json", "--port", "1"},
     "timerctl: FILE and --port do not go together\n"},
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
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the message.
  EXPECT_EQ(outcome.err.rfind(GetParam().message, 0), 0u) << outcome.err;
  EXPECT_TRUE(NothingExchanged());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Usage, ::testing::ValuesIn(kBadUsages),
                         [](const auto& info) { return std::string(info.param.name); });

// The line is drawn at once and erased at the end, so nothing of it is left
// before what follows on the terminal.
TEST_F(TimerctlTest, ProgressLineOnlyOnATerminal) {
  // The last argument says whether standard error passes for a terminal; the quiet run below
  // differs from this one in that alone.
  const Outcome shown = Run({"read", "--port", "1"}, {}, true);
  ASSERT_EQ(shown.status, 0);
  // \r goes back to the first column and \x1b[K erases from there to the end of the line, so each
  // drawing replaces the one before.
  EXPECT_EQ(shown.err.rfind("\r\x1b[Ktimerctl: reading COM1  0.0 s of 4.7 s", 0), 0u) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r\x1b[K")) << shown.err;
  EXPECT_FALSE(shown.out.empty());

  // The expected time counts the read-back that checks the write.
  const Outcome failed = Run({"set-load", "1", "on", "--port", "2"}, {}, true);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("COM2: switching load 1 on  0.0 s of 6.6 s"), std::string::npos)
      << failed.err;
  // The erase must come directly before the error, or the message would be written over what is
  // left of the progress line.
  EXPECT_TRUE(failed.err.ends_with(
      "\r\x1b[Ktimerctl: no valid answer from the timer on COM2: nothing answers there (CTS "
      "never went high): the timer is not connected to COM2, or has no power. timerctl doctor "
      "--port 2 checks the port.\n"))
      << failed.err;

  const Outcome quiet = Run({"read", "--port", "1"}, {}, false);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace timerctl::testing
