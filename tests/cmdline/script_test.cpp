// timerctl as a script or cron job runs it: output that is checked and
// files never left half-written, arguments as people type them, input that
// cannot be a document, settings it does not need, and failed exchanges
// tried again. Judged by the exit status, the files left behind and what
// the timer holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QSettings>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "shared/progress_line.h"
#include "support/settings_folder.h"
#include "timerctl.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks how timerctl treats its surroundings: output streams and files, arguments, standard
// input, settings, retries, shell completion and the progress line. Tests built on Script start
// with a scratch folder that holds one valid document, run a command there, and then judge status,
// messages, file contents and the list of names in the folder, where a forgotten temporary file
// would show. Adverse conditions, such as a disk that takes nothing or a user without root's
// rights, come from small objects that live just as long as the run they affect. Retry tests rely
// on the fixture's record of pauses, which adds up across runs within a test.
std::string Contents(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Sorted because a directory iterator promises no order. Folders, links and device nodes are
// listed like files, but the contents of subfolders are not.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Standard output on a full disk: nothing written arrives.
class FullDisk : public std::streambuf {
 protected:
  // The buffer has no room of its own, so a single character ends up here and end-of-file makes
  // the stream go bad. Longer text goes to xsputn, which reports 0 characters taken, with the same
  // effect.
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// A plan that needs no port: every load off, no event.
json QuietDocument() {
  json events = json::array();
  // The timer holds 16 records, and the document lists as many.
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1}, {"action", "off"}, {"day", 0}, {"time", "00:00:00"}});
  }
  // There is no clock, format or raw key, so nothing but these fields describes the plan. Tests
  // that need a clock add one themselves.
  return {{"loads", {false, false, false, false}}, {"events", events}};
}

// Adds the scratch folder and document to the timer fixture. Tests that compare Names(folder_)
// count on week.json being the sole entry at the start.
class Script : public TimerctlTest {
 protected:
  void SetUp() override {
    // The base is set up first, so what follows builds on a ready fixture.
    TimerctlTest::SetUp();
    folder_ = fs::path(settingsFolder_.filePath(QStringLiteral("files")).toStdString());
    fs::create_directories(folder_);
    document_ = folder_ / "week.json";
    std::ofstream(document_) << QuietDocument().dump();
  }

  fs::path folder_;
  fs::path document_;
};

TEST_F(Script, OutputThatDoesNotArriveIsAFailure) {
  // The first element spells out its type so that the list can be deduced; the bare braces after
  // it are converted to that type. Other tables in these tests work the same way.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"read", "--json", "--port", "1"},
           {"read", "--port", "1"},
           {"plan", document_.string()},
           {"--version"},
           {"help", "read"},
           {"read", "--help"},
       }) {
    // Each row gets a new stream, since one that has gone bad stays bad and would fail the next
    // row by itself.
    FullDisk disk;
    std::ostream out(&disk);
    const Outcome outcome = RunInto(out, args);
    // Status 1 means the command could not do its work; misuse of the command line gives 2
    // elsewhere in these tests.
    EXPECT_EQ(outcome.status, 1) << args.front() << ' ' << args.back();
    EXPECT_NE(outcome.err.find("timerctl: cannot write standard output"), std::string::npos)
        << outcome.err;
  }
}

struct FileCase {
  const char* name;
  // DOCUMENT likewise stands for the week.json of the fixture. Both are replaced at run time
  // because the scratch folder is not known when the table is built.
  std::vector<std::string> args;  // FILE stands for the file kept
  // False for rows where the exchange with the timer fails by itself, so that no full disk is
  // needed to make the command fail.
  bool fullDisk = true;
};

void PrintTo(const FileCase& row, std::ostream* os) {
  *os << row.name;
}

const FileCase kFileCases[] = {
    {"ReadOnAFullDisk", {"read", "--json", "--port", "1", "--output", "FILE"}},
    {"ReadWithoutAnAnswer", {"read", "--json", "--port", "2", "--output", "FILE"}, false},
    {"ReadOnAPortThatDoesNotOpen", {"read", "--port", "7", "--output", "FILE"}, false},
    {"PlanOnAFullDisk", {"plan", "DOCUMENT", "--output", "FILE"}},
    {"PlanSvgOnAFullDisk", {"plan", "DOCUMENT", "--svg", "FILE"}},
};

class KeptFile : public Script, public ::testing::WithParamInterface<FileCase> {};

TEST_P(KeptFile, IsLeftAsItWasWhenTheCommandFails) {
  const fs::path kept = folder_ / "backup.json";
  std::ofstream(kept) << "the old backup";
  std::vector<std::string> args = GetParam().args;
  // The replacement compares whole arguments, so a placeholder has to be an argument of its own,
  // not part of one.
  std::replace(args.begin(), args.end(), std::string("FILE"), kept.string());
  std::replace(args.begin(), args.end(), std::string("DOCUMENT"), document_.string());
  Outcome outcome;
  if (GetParam().fullDisk) {
    // The limit ends with this block. The checks below and the test's own output run without it.
    const FilesCannotGrow full;
    outcome = Run(args);
  } else {
    outcome = Run(args);
  }
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  // Text left intact shows that the command did not empty the file before it knew it could fill
  // it.
  EXPECT_EQ(Contents(kept), "the old backup");
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"backup.json", "week.json"}))
      << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Script, KeptFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Script, OutputFileTakesWhatWouldBePrinted) {
  const fs::path kept = folder_ / "backup.json";
  std::ofstream(kept) << "the old backup";
  const Outcome saved = Run({"read", "--json", "--port", "1", "--output", kept.string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "");
  const json backup = json::parse(Contents(kept));
  // A second read, printed this time, serves as the measure for what the file received.
  EXPECT_EQ(backup["events"], json::parse(Run({"read", "--json", "--port", "1"}).out)["events"]);
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"backup.json", "week.json"}));

  // The dash sends the picture to standard output, and --output then redirects that to a file.
  const Outcome picture =
      Run({"plan", document_.string(), "--svg", "-", "--output", (folder_ / "week.svg").string()});
  ASSERT_EQ(picture.status, 0) << picture.err;
  EXPECT_TRUE(Contents(folder_ / "week.svg").starts_with("<?xml")) << "--svg - goes to the file";
}

// Only a regular file is replaced; a link stays and its file takes the new
// text, and what is not a file is written through, as standard output is.
TEST_F(Script, OutputBehindALinkReplacesTheFileTheLinkNames) {
  const fs::path elsewhere = folder_ / "backups";
  fs::create_directories(elsewhere);
  const fs::path kept = elsewhere / "timer.json";
  std::ofstream(kept) << "the old backup";
  // Link targets are relative to the folder the link is in. link-to-link.json leads to latest.json
  // and from there to backups/timer.json, two steps to follow.
  fs::create_symlink("backups/timer.json", folder_ / "latest.json");
  fs::create_symlink("latest.json", folder_ / "link-to-link.json");

  const Outcome saved =
      Run({"read", "--json", "--port", "1", "--output", (folder_ / "link-to-link.json").string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // Renaming a new file onto the given path would replace the link itself, and the real backup
  // would keep its old text.
  EXPECT_TRUE(fs::is_symlink(folder_ / "latest.json"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link-to-link.json"));
  EXPECT_EQ(json::parse(Contents(kept))["events"],
            json::parse(Run({"read", "--json", "--port", "1"}).out)["events"]);
  // Looked up in the target's folder, where a temporary file used for the replacement could be
  // left.
  EXPECT_EQ(Names(elsewhere), (std::vector<std::string>{"timer.json"}));

  // A link to nothing yet makes the file it names.
  fs::create_symlink("backups/new.svg", folder_ / "week.svg");
  // The link dangles at this point, so the path names no existing file although the link is there.
  ASSERT_EQ(Run({"plan", document_.string(), "--svg", (folder_ / "week.svg").string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "week.svg"));
  EXPECT_TRUE(Contents(elsewhere / "new.svg").starts_with("<?xml"));
}

// A link's "..", as the kernel follows it, leaves the folder the link's own
// folder leads to: dirlink/backup.json, dirlink leading to real/sub and
// backup.json there to ../other.json, is real/other.json, which cat reads.
TEST_F(Script, OutputBehindALinkInALinkedFolderReplacesTheFileCatReads) {
  fs::create_directories(folder_ / "real" / "sub");
  fs::create_directory_symlink("real/sub", folder_ / "dirlink");
  fs::create_symlink("../other.json", folder_ / "real" / "sub" / "backup.json");
  std::ofstream(folder_ / "real" / "other.json") << "the old backup";
  // A decoy: shortening dirlink/../other.json as text gives this file, while the kernel goes
  // through real/sub and ends at real/other.json.
  std::ofstream(folder_ / "other.json") << "not the file the link names";

  const Outcome saved = Run({"read", "--json", "--port", "1", "--output",
                             (folder_ / "dirlink" / "backup.json").string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // Opening the path through both links lets the kernel resolve it, which makes this the file any
  // other reader would get.
  EXPECT_EQ(json::parse(Contents(folder_ / "dirlink" / "backup.json"))["events"],
            json::parse(Run({"read", "--json", "--port", "1"}).out)["events"]);
  EXPECT_EQ(Contents(folder_ / "other.json"), "not the file the link names");
  EXPECT_TRUE(fs::is_symlink(folder_ / "real" / "sub" / "backup.json"));
  EXPECT_EQ(Names(folder_ / "real"), (std::vector<std::string>{"other.json", "sub"}));
}

// Root's nightly backup of a user's file leaves it the user's, as it was.
TEST_F(Script, OutputReplacedAsRootKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root gives a file away";
  }
  const fs::path kept = folder_ / "backup.json";
  std::ofstream(kept) << "the old backup";
  // Owner and group differ from root's 0 and from each other, so an id that is lost or swapped is
  // noticed.
  ASSERT_EQ(::chown(kept.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  const Outcome saved = Run({"read", "--json", "--port", "1", "--output", kept.string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The struct keyword is needed because stat is also the name of a function.
  struct stat replaced {};
  ASSERT_EQ(::stat(kept.c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_uid, 4321u);
  EXPECT_EQ(replaced.st_gid, 4322u);
  // The mask drops the file type bits that st_mode carries besides the permissions.
  EXPECT_EQ(replaced.st_mode & 07777, 0640u);
  // Guards the checks above: a file never replaced would also have kept its owner and mode.
  EXPECT_NE(Contents(kept), "the old backup");
}

// This process as an ordinary user for as long as it lives, where it runs
// as root, whom no folder refuses.
class AsOrdinaryUser {
 public:
  static constexpr uid_t kUser = 65534;
  AsOrdinaryUser() : root_(::geteuid() == 0) {
    if (root_) {
      // The group changes first, because once the effective user is no longer root the process may
      // not change its group. If the first call fails, the second is not made.
      changed_ = ::setegid(kUser) == 0 && ::seteuid(kUser) == 0;
    }
  }
  ~AsOrdinaryUser() {
    if (root_) {
      // The reverse order: root's user id comes back first, as it is what permits restoring the
      // group. Since only the effective ids were changed, the process can return to root.
      EXPECT_EQ(::seteuid(0), 0);
      EXPECT_EQ(::setegid(0), 0);
    }
  }
  // A process that did not start as root is already an ordinary user, so changed_ matters only
  // where root_ is true.
  bool Ready() const { return !root_ || changed_; }

 private:
  bool root_ = false;
  bool changed_ = false;
};

// A folder that takes no new file: named as what refuses, the file left as
// it was, and written into only with --in-place.
TEST_F(Script, AFolderThatRefusesANewFileIsNamedAndInPlaceIsAsked) {
  const fs::path locked = folder_ / "locked";
  fs::create_directory(locked);
  const fs::path kept = locked / "backup.json";
  std::ofstream(kept) << "the old backup";
  // The scratch folders open to the ordinary user, the file theirs.
  for (fs::path up = locked; up != fs::path(settingsFolder_.path().toStdString()).parent_path();
       up = up.parent_path()) {
    ::chmod(up.c_str(), 0755);
  }
  // Root created the file, so it has to be handed over, or the ordinary user could not write into
  // it even in place.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(kept.c_str(), AsOrdinaryUser::kUser, AsOrdinaryUser::kUser), 0);
  }
  // Locked only after the file exists. Mode 0555 forbids new names in the folder but says nothing
  // about writing to a file already there.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // Declared outside the block so that the checks run after the process has its own rights back.
  Outcome refused;
  Outcome inPlace;
  {
    const AsOrdinaryUser user;
    if (!user.Ready()) {
      GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    // Runs before the in-place attempt, which overwrites the same file.
    refused = Run({"read", "--json", "--port", "1", "--output", kept.string()});
    inPlace = Run({"read", "--json", "--port", "1", "--output", kept.string(), "--in-place"});
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("timerctl: cannot write " + kept.string() + ": the folder " +
                             locked.string() + " takes no new file from this user"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--in-place writes into the file itself"), std::string::npos)
      << refused.err;
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(json::parse(Contents(kept))["events"],
            json::parse(Run({"read", "--json", "--port", "1"}).out)["events"]);
  // Writing in place needs no second file, and the refused run left none either.
  EXPECT_EQ(Names(locked), (std::vector<std::string>{"backup.json"}));
}

TEST_F(Script, OutputToAPipeReachesItsReader) {
  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe blocks until its other end is opened, so the reader needs a thread of its own.
  // Contents returns when the writer closes the pipe.
  std::thread reader([&] { received = Contents(fifo); });
  const Outcome outcome = Run({"plan", document_.string(), "--json", "--output", fifo.string()});
  // The join makes it safe to look at received, which the thread writes.
  reader.join();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(received, Run({"plan", document_.string(), "--json"}).out);
  // Replacing the path with a regular file would have destroyed the pipe.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Device nodes made in the scratch folder: one that takes everything, and
// one that is always full.
TEST_F(Script, OutputToADeviceIsWrittenThroughAndChecked) {
  const fs::path sink = folder_ / "null";
  const fs::path full = folder_ / "full";
  // On Linux, character devices 1:3 and 1:7 are the null and full devices. Creating nodes needs a
  // privilege the test may lack, hence the skip.
  if (::mknod(sink.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
  }
  for (const char* option : {"--output", "--svg"}) {
    const Outcome taken = Run({"plan", document_.string(), option, sink.string()});
    EXPECT_EQ(taken.status, 0) << taken.err;
    const Outcome refused = Run({"plan", document_.string(), option, full.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.err.find("timerctl: cannot write " + full.string() + ": No space left on device"),
        std::string::npos)
        << refused.err;
    // Checked on every pass, because a node replaced by a regular file would make the next option
    // test something else.
    EXPECT_TRUE(fs::is_character_file(sink));
    EXPECT_TRUE(fs::is_character_file(full));
  }
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"full", "null", "week.json"}));
}

TEST_F(Script, OutputDashIsStandardOutput) {
  const fs::path here = fs::current_path();
  // A file wrongly created under the name - would land in the working directory. Moving there puts
  // it in the folder whose names are checked.
  fs::current_path(folder_);
  const Outcome read = Run({"read", "--json", "--port", "1", "--output", "-"});
  const Outcome svg = Run({"plan", document_.string(), "--svg", "-", "--output", "-"});
  // The working directory belongs to the whole process, so it goes back before any check.
  fs::current_path(here);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(json::parse(read.out)["events"],
            json::parse(Run({"read", "--json", "--port", "1"}).out)["events"]);
  EXPECT_TRUE(svg.out.starts_with("<?xml")) << svg.out;
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"week.json"})) << "no file named -";
}

// The completion script as bash runs it on a line typed so far, in the
// scratch folder: each word it offers, one a line.
struct Typed {
  std::vector<std::string> words;  // the last is the one being completed
  // Newline after each word, in the order the script offers them; empty would mean no offer.
  std::string offered;
};

TEST_F(Script, BashCompletesCommandsOptionsAndFiles) {
  const fs::path script = folder_ / "completion.bash";
  std::ofstream(script) << BashCompletion();
  // The ports this machine has, in a /dev of the test's own: COM7 by its
  // own name, COM10 as ttyS9, and names that are no port.
  const fs::path dev = folder_ / "dev";
  fs::create_directory(dev);
  // ttyS numbers count from 0, so ttyS9 adds 10 and ttyS2 is port 3, which the list holds just
  // once. With the prefix 1 typed, only 1 and 10 remain.
  for (const char* name : {"com7", "ttyS9", "ttyS2", "comfoo", "ttySx"}) {
    std::ofstream(dev / name);
  }
  for (const Typed& row : {
           Typed{{"wr"}, "write\n"},
           {{"s"}, "sync-time\nset-load\n"},
           {{"read", "--j"}, "--json\n"},
           {{"read", "--port", "1", "--r"}, "--retry\n"},
           {{"read", "--port", ""}, "1\n2\n3\n4\n7\n10\n"},
           {{"sync-time", "--port", "1"}, "1\n10\n"},
           {{"write", "we"}, "week.json\n"},
           {{"plan", "--svg", "we"}, "week.json\n"},
           {{"plan", "--ascii", "--output", "w"}, "week.json\n"},
           {{"set-load", ""}, "1\n2\n3\n4\n"},
           {{"set-load", "2", "o"}, "on\noff\n"},
           {{"help", "pl"}, "plan\n"},
           {{"doctor", "--"}, "--help\n--port\n--json\n"},
       }) {
    std::string words = "timerctl";
    for (const std::string& word : row.words) {
      words += " '" + word + "'";
    }
    // Bash starts without the user's startup files, and in the scratch folder so that file names
    // complete from there. Since timerctl is word 0, the number of typed words is the index of the
    // last: read, --port and an empty word give 3. Error output joins the result, so a script
    // error fails the comparison.
    const std::string command = "cd '" + folder_.string() +
                                "' && bash --norc --noprofile -c '_TIMERCTL_DEV=" + dev.string() +
                                "; . " + script.string() + "; COMP_WORDS=(" + words +
                                "); COMP_CWORD=" + std::to_string(row.words.size()) +
                                "; _timerctl; printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1";
    FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string offered;
    char buffer[256];
    // Pieces are appended as they come, so a line longer than the buffer is still put together
    // whole.
    while (std::fgets(buffer, sizeof buffer, shell) != nullptr) {
      offered += buffer;
    }
    EXPECT_EQ(::pclose(shell), 0) << offered;
    // With an empty COMPREPLY, printf still prints its format once, which leaves a lone newline
    // that stands for no offers.
    if (offered == "\n") {
      offered.clear();
    }
    EXPECT_EQ(offered, row.offered) << words;
  }
}

struct PortText {
  const char* text;
  // A well-formed number whose port does not open gives 1; text that is not accepted as a port
  // number gives 2.
  int status;
  std::string message;
};

TEST_F(Script, PortNumbersAreDecimal) {
  // 010 must be read as ten, not as octal eight, and 08, which is no octal number at all, as
  // eight. The last row does not fit in 32 bits and has to be refused rather than wrapped.
  for (const PortText& row : {
           PortText{"010", 1, "timerctl: COM10 does not open"},
           {"08", 1, "timerctl: COM8 does not open"},
           {"0x1", 2, "--port: must be a port number in decimal, 1 for COM1, not 0x1"},
           {"+1", 2, "not +1"},
           {"-1", 2, "--port"},
           {"1.0", 2, "not 1.0"},
           {"0", 2, "not 0"},
           {"99999999999", 2, "not 99999999999"},
       }) {
    const Outcome read = Run({"read", "--port", row.text});
    EXPECT_EQ(read.status, row.status) << row.text << ": " << read.err;
    EXPECT_NE(read.err.find(row.message), std::string::npos) << row.text << ": " << read.err;
  }
  EXPECT_EQ(virtualtimer::device_image(1), PreparedImage());
}

TEST_F(Script, VersionHelpAndUnknownCommands) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("timerctl 1.")) << version.out;

  // Compared with each other and not with fixed text, so the help can be reworded without touching
  // this test.
  EXPECT_EQ(Run({"help", "plan"}).out, Run({"plan", "--help"}).out);
  EXPECT_EQ(Run({"help"}).out, Run({"--help"}).out);
  const Outcome noTopic = Run({"help", "frobnicate"});
  EXPECT_EQ(noTopic.status, 2);
  EXPECT_EQ(noTopic.err, "timerctl: help: no command frobnicate\n");

  // The valid --port that follows shows that the command name is reported first and no port is
  // used.
  const Outcome unknown = Run({"foo", "--port", "1"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "timerctl: no command foo; the commands are read, write, sync-time, set-load, doctor, "
            "plan, help\nSee 'timerctl --help'.\n");
  EXPECT_TRUE(NothingExchanged());
}

TEST_F(Script, InputThatCannotBeADocumentIsRefusedInOneLine) {
  // The shift binds before the bitwise or, giving 1048577 characters, one more than 1 MiB and so
  // the smallest size refused.
  const std::string huge(std::size_t{1} << 20 | 1, ' ');
  std::ofstream(folder_ / "huge.json") << huge;
  struct Row {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  for (const Row& row : {
           Row{{"write", folder_.string()}, "", "it is a folder, not a document"},
           {{"plan", folder_.string()}, "", "it is a folder, not a document"},
           {{"write", (folder_ / "none.json").string()}, "", "No such file or directory"},
           {{"write", (folder_ / "huge.json").string()}, "", "more than 1 MiB"},
           {{"write", "-"}, huge, "cannot read standard input: it holds more than 1 MiB"},
       }) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--port", "1"});
    // The plan rows run without a port, so the arguments are cut back to the command and its file.
    if (args.front() == "plan") {
      args.resize(2);
    }
    const Outcome outcome = Run(args, row.input);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    // Exactly one newline, so the message is not followed by usage text or a second error.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
  EXPECT_TRUE(NothingExchanged());
}

TEST_F(Script, OnlyThePortSettingConcernsTimerctl) {
  // First without the setting, then with a value that is no proper one; neither may disturb the
  // run or cause a word on standard error.
  for (const QVariant& autoread : {QVariant(), QVariant(QStringLiteral("damaged"))}) {
    {
      // The inner block destroys the QSettings object, which writes its values out before the
      // command runs.
      QSettings store(QStringLiteral("Marven"), QStringLiteral("Vestrel"));
      store.clear();
      store.setValue(QStringLiteral("com"), 0);
      if (autoread.isValid()) {
        store.setValue(QStringLiteral("auto"), autoread);
      }
    }
    // No --port is given, so the port has to come from the stored com value.
    const Outcome read = Run({"read", "--json"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
  }
}

TEST_F(Script, AFailedExchangeIsTriedAgainAsOftenAsAsked) {
  // Two retries mean three tries in all, with a pause between one and the next: hence two pauses
  // and the count of 3 in the messages.
  const Outcome never = Run({"read", "--port", "2", "--retry", "2"});
  EXPECT_EQ(never.status, 1);
  EXPECT_EQ(pauses_.size(), 2u);
  EXPECT_NE(never.err.find("timerctl: try 1 of 3 failed; trying again in 2 s\n"), std::string::npos)
      << never.err;
  EXPECT_NE(never.err.find("timerctl: try 2 of 3 failed; trying again in 2 s\n"),
            std::string::npos);
  EXPECT_NE(never.err.find("timerctl doctor --port 2"), std::string::npos);

  // The record would otherwise still hold the two pauses of the run above.
  pauses_.clear();
  const Outcome closed = Run({"read", "--port", "7", "--retry", "3"});
  EXPECT_EQ(closed.status, 1);
  EXPECT_TRUE(pauses_.empty()) << "a port that does not open is not tried again";
}

TEST_F(Script, ATryAfterAFailedOneCanSucceed) {
  // Runs during the pause between tries and clears the fault, so the first try fails and the
  // second meets a healthy timer.
  onPause_ = [] { virtualtimer::set_fault(1, virtualtimer::Fault::none); };
  virtualtimer::set_fault(1, virtualtimer::Fault::wrong_marker);
  const Outcome read = Run({"read", "--json", "--port", "1", "--retry", "1"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(json::parse(read.out)["loads"], (json{true, false, true, false}));
  EXPECT_EQ(pauses_.size(), 1u);

  json document = QuietDocument();
  document["loads"][3] = true;
  // The hook is still in place and clears this fault in turn, now for a write.
  virtualtimer::set_fault(1, virtualtimer::Fault::wrong_endmark);
  const Outcome write = Run({"write", "-", "--port", "1", "--retry", "1"}, document.dump());
  EXPECT_EQ(write.status, 0) << write.err;
  // Not cleared since the read, so one pause from each command makes two.
  EXPECT_EQ(pauses_.size(), 2u);
  EXPECT_EQ(virtualtimer::device_image(1)[kLoads + 3], 1);
}

TEST_F(Script, SetLoadSaysWhatItSwitchesTo) {
  // The only run here that passes a third argument; its standard error then carries the progress
  // text checked below, although the command succeeds.
  const Outcome off = Run({"set-load", "3", "off", "--port", "1"}, {}, true);
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_NE(off.err.find("timerctl: COM1: switching load 3 off  "), std::string::npos) << off.err;
  EXPECT_EQ(virtualtimer::device_image(1)[kLoads + 2], 0);
}

TEST(ProgressLineWidth, EveryDrawFitsTheTerminal) {
  std::ostringstream err;
  {
    // The text is 28 characters and the width 24, so it cannot be drawn in full. The enclosing
    // block ends the line's life before the output is collected.
    const shared::ProgressLine line(err, true, "switching load 3 off on COM1",
                                    std::chrono::seconds(7), 24);
  }
  std::string text = err.str();
  std::size_t drawn = 0;
  // Every draw starts with a carriage return and the erase sequence, 4 bytes together. The text up
  // to the next such mark, or to the end, is one draw.
  for (std::size_t at = text.find("\r\x1b[K"); at != std::string::npos; ++drawn) {
    const std::size_t next = text.find("\r\x1b[K", at + 1);
    const std::size_t end = next == std::string::npos ? text.size() : next;
    // 23 leaves the last of the 24 columns free.
    EXPECT_LE(end - at - 4, 23u) << text.substr(at + 4, end - at - 4);
    at = next;
  }
  // Without this, output containing no draw at all would pass the loop unnoticed.
  EXPECT_GE(drawn, 2u);
}

TEST(ProgressLineTerminal, OnlyWhereALineCanBeErased) {
  // The empty string is a TERM that is set to nothing and the null pointer one that is not set;
  // neither counts as able to erase a line.
  for (const auto& [term, shows] : {std::pair<const char*, bool>{"xterm-256color", true},
                                    {"linux", true},
                                    {"screen", true},
                                    {"dumb", false},
                                    {"", false},
                                    {nullptr, false}}) {
    // Streaming a null char pointer is undefined, so the label takes its place.
    EXPECT_EQ(shared::TerminalShowsProgress(term), shows) << (term ? term : "unset");
  }
}

TEST_F(Script, APlanMarksAnIntervalThatRunsOnPastTheWeek) {
  json document = QuietDocument();
  // The clock fixes where the shown week begins: Monday at midnight.
  document["clock"] = {{"weekday", 1}, {"hours", 0}, {"minutes", 0}, {"seconds", 0}};
  document["events"][0] = {{"load", 1}, {"action", "on"}, {"day", 8}, {"time", "23:30:00"}};
  document["events"][1] = {{"load", 1}, {"action", "off"}, {"day", 8}, {"time", "00:30:00"}};
  const Outcome plan = Run({"plan", "-", "--json"}, document.dump());
  ASSERT_EQ(plan.status, 0) << plan.err;
  const json planned = json::parse(plan.out);
  const json& load = planned["loads"][0];
  // On at 23:30 and off at 00:30 every day gives six full hours from Monday to Saturday. Sunday's
  // interval is cut at the end of the week after 30 minutes, so the total is 21600 + 1800 = 23400
  // seconds.
  EXPECT_EQ(load["on_seconds"], 6 * 3600 + 1800) << "the totals are those of the shown week";
  const json& intervals = load["intervals"];
  // Monday's 00:30 off finds the load already off and makes no interval, which leaves one for each
  // evening.
  ASSERT_EQ(intervals.size(), 7u);
  EXPECT_EQ(intervals[6]["runs_on"], true);
  EXPECT_EQ(intervals[5]["runs_on"], false) << "on every interval, for scripts";

  const Outcome chart = Run({"plan", "-"}, document.dump());
  // The chart shows the same cut: Sunday 23:30 to Monday 00:00 counts as 30 minutes, with a remark
  // that it goes on.
  EXPECT_NE(chart.out.find("ВС 23:30:00 – ПН 00:00:00  0 ч 30 мин (и дальше)\n"), std::string::npos)
      << chart.out;
}

}  // namespace
}  // namespace timerctl::testing
