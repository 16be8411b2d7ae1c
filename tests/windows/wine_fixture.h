#pragma once

// What every test under Wine shares: running a Windows program in the
// build tree's prefix with the line shim preloaded into each of its
// processes, waiting for the session to end, and reading what the shim
// recorded. Wine's COM9 goes to a fixed link that a test points at its own
// pseudo-terminal; COM1-COM4 would be the machine's serial devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace windows_tests {

namespace fs = std::filesystem;

const fs::path kLoader = LANVIK_WINE_LOADER;
const fs::path kServer = LANVIK_WINESERVER;
const fs::path kPrefix = LANVIK_WINE_PREFIX;
const fs::path kShim = LANVIK_WINE_SHIM;
const fs::path kRuns = LANVIK_WINE_RUNS;

// Far above the ports a machine has; Wine takes COM1-COM4 to the host's own.
constexpr int kPort = 9;

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `argv` with this process's environment, less what would reach a
// display or carry an earlier preload, plus `extra`; standard output and
// error go to files in `folder`.
inline Outcome run(const std::vector<std::string>& argv, const Environment& extra,
                   const fs::path& folder, const std::string& name) {
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string key(entry.substr(0, entry.find('=')));
    const bool dropped = key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "LD_PRELOAD" ||
                         key.starts_with("WINE") || key.starts_with("LANVIK_WINE_SHIM") ||
                         std::any_of(extra.begin(), extra.end(),
                                     [&](const auto& pair) { return pair.first == key; });
    if (!dropped) {
      variables.emplace_back(entry);
    }
  }
  for (const auto& [key, value] : extra) {
    variables.push_back(key + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) {
    envp.push_back(v.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) {
    argp.push_back(a.data());
  }
  argp.push_back(nullptr);

  const fs::path out = folder / (name + ".out");
  const fs::path err = folder / (name + ".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Outcome outcome;
  if (spawned != 0) {
    outcome.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return outcome;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read_file(out);
  outcome.err = read_file(err);
  return outcome;
}

// One line of the shim's record: its kind, then key=value fields.
struct Entry {
  std::string kind;
  std::map<std::string, std::string> fields;
  std::string text;
};

// "kind name=value name=value ...": the record's lines and the exchange
// program's both.
inline Entry parse_entry(const std::string& line) {
  Entry entry;
  entry.text = line;
  std::istringstream words(line);
  words >> entry.kind;
  for (std::string word; words >> word;) {
    const auto equals = word.find('=');
    if (equals != std::string::npos) {
      entry.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  return entry;
}

inline std::vector<Entry> read_record(const fs::path& path) {
  std::vector<Entry> entries;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    entries.push_back(parse_entry(line));
  }
  return entries;
}

inline std::vector<Entry> of_kind(const std::vector<Entry>& record, const std::string& kind) {
  std::vector<Entry> found;
  std::copy_if(record.begin(), record.end(), std::back_inserter(found),
               [&](const Entry& e) { return e.kind == kind; });
  return found;
}

// The master side of a pseudo-terminal; the slave is what Wine opens as COM9.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    std::array<char, 64> name{};
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name.data(), name.size()) == 0) {
      slave_ = name.data();
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) {
      close(master_);
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slave() const { return slave_; }

 private:
  int master_;
  std::string slave_;
};

// A link that exists for one scope: COM9's fixed link to this run's
// pseudo-terminal.
class ScopedLink {
 public:
  ScopedLink(fs::path link, const fs::path& target) : link_(std::move(link)) {
    std::error_code ignored;
    fs::remove(link_, ignored);
    fs::create_symlink(target, link_);
  }
  ~ScopedLink() {
    std::error_code ignored;
    fs::remove(link_, ignored);
  }
  ScopedLink(const ScopedLink&) = delete;
  ScopedLink& operator=(const ScopedLink&) = delete;

 private:
  fs::path link_;
};

class Wine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = kRuns / info->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);

    // Only a loader that does not start at all is a reason to skip.
    const Outcome version = run({kLoader.string(), "--version"}, {}, folder_, "version");
    if (version.status != 0) {
      GTEST_SKIP() << "Wine cannot start here: " << kLoader << " --version: " << version.err;
    }
    if (!fs::exists(kPrefix / "system.reg")) {
      // A new prefix takes a while (Wine sets up its Windows folder and
      // registry); it is kept in the build tree for later runs.
      const auto began = std::chrono::steady_clock::now();
      const Outcome boot = run_wine({"wineboot", "--init"}, {}, "wineboot");
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
      std::printf("Wine prefix %s made in %.1f s\n", kPrefix.c_str(), took.count());
      ASSERT_EQ(boot.status, 0) << "wineboot failed:\n" << boot.err;
      expect_guarded("wineboot");
    }
    // Wine's device manager links COM1, COM2, ... to the serial devices it
    // finds (/dev/ttyS0 ...) each time it starts, and would take COM9 on a
    // machine with nine of them. A port named in Wine's Ports key is left
    // alone: COM9 goes to a fixed link, which each exchange points at its
    // pseudo-terminal.
    const std::string port_value = "\"COM" + std::to_string(kPort) + "\"=";
    if (read_file(kPrefix / "system.reg").find(port_value) == std::string::npos) {
      const Outcome added =
          run_wine({"reg", "add", "HKLM\\Software\\Wine\\Ports", "/v",
                    "COM" + std::to_string(kPort), "/d", port_link().string(), "/f"},
                   {}, "ports");
      ASSERT_EQ(added.status, 0) << "reg add failed:\n" << added.out << added.err;
      ASSERT_NE(read_file(kPrefix / "system.reg").find(port_value), std::string::npos);
    }
  }

  static fs::path port_link() { return kRuns / ("com" + std::to_string(kPort)); }

  // Runs a Windows program under Wine with the shim preloaded into every
  // process of the run, and waits until the last of them (the wineserver)
  // has ended, so the record is complete.
  Outcome run_wine(const std::vector<std::string>& command, const Environment& extra,
                   const std::string& name) {
    record_ = folder_ / (name + ".record");
    Environment environment{
        {"WINEPREFIX", kPrefix.string()},
        {"WINEDEBUG", "-all"},
        // No offer to install the .NET and HTML runtimes, no menu entries
        // written into the user's desktop.
        {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
        {"LD_PRELOAD", kShim.string()},
        {"LANVIK_WINE_SHIM_RECORD", record_.string()},
    };
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<std::string> argv{kLoader.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    Outcome outcome = run(argv, environment, folder_, name);
    run({kServer.string(), "-w"}, environment, folder_, name + ".wineserver");
    return outcome;
  }

  // The shim was in the process that opens device files for Wine (the
  // wineserver, started by this run), so nothing reached a real serial
  // port; what it refused is shown.
  void expect_guarded(const std::string& what) {
    const std::vector<Entry> record = read_record(record_);
    const auto loaded = of_kind(record, "loaded");
    EXPECT_TRUE(
        std::any_of(loaded.begin(), loaded.end(),
                    [](const Entry& e) { return e.fields.at("comm").starts_with("wineserver"); }))
        << what << ": no wineserver of this run carried the shim (another one running for "
        << kPrefix << "?); record " << record_;
    for (const Entry& e : of_kind(record, "refused")) {
      std::printf("%s: the shim refused %s to %s\n", what.c_str(), e.fields.at("path").c_str(),
                  e.fields.at("comm").c_str());
    }
  }

  fs::path folder_;
  fs::path record_;
};

}  // namespace windows_tests
