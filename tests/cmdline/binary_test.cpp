// The built timerctl as a user runs it: its own process, linked to
// liblanvik.so.1 at load time, here resolved to the drop-in virtual timer.
// Real waits: one read, about 5 s.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "virtualtimer/adapter.h"
#include "virtualtimer/device_model.h"
#include "virtualtimer/state_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Contents(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("timerctl-binary-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Starts the program with nothing but the variables given, standard input
  // empty, its output caught in files (named after `run` when several run
  // at once).
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& variables,
              const std::string& run = {}) {
    std::vector<std::string> argv{TIMERCTL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& arg : argv) {
      argp.push_back(arg.data());
    }
    argp.push_back(nullptr);
    std::vector<std::string> environment = variables;
    environment.push_back("HOME=" + folder_.string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "config").string());
    std::vector<char*> envp;
    for (std::string& variable : environment) {
      envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd_ >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdoutFd_, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, (folder_ / (run + "out")).c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ / (run + "err")).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argp[0];
      return -1;
    }
    return pid;
  }

  Finished Wait(pid_t pid, const std::string& run = {}) {
    Finished finished;
    if (pid < 0) {
      return finished;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.out = Contents(folder_ / (run + "out"));
    finished.err = Contents(folder_ / (run + "err"));
    return finished;
  }

  Finished Run(const std::vector<std::string>& args, const std::vector<std::string>& variables) {
    return Wait(Start(args, variables));
  }

  fs::path folder_;
  // Standard output of the program started next, when not the file "out".
  int stdoutFd_ = -1;
};

TEST_F(Binary, ReadsTheDropInTimer) {
  const std::string dropIn = "LD_LIBRARY_PATH=" DROPIN_FOLDER;
  // COM1 is the console here: run the program only once it is known to load
  // the virtual timer and not the real library.
  const Finished trace = Run({}, {dropIn, "LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_NE(trace.out.find("liblanvik.so.1 => " DROPIN_FOLDER "/liblanvik.so.1"), std::string::npos)
      << trace.out;

  const fs::path state = folder_ / "state";
  virtualtimer::Image image = virtualtimer::DeviceModel::new_image(3, 14, 15, 16);
  image[1] = 1;
  image[9] = 0xAC;  // load 3 on, day code 12
  image[10] = 5;
  image[11] = 6;
  image[12] = 7;
  virtualtimer::SavedState saved;
  saved[0] = virtualtimer::SavedDevice{image, std::nullopt};
  ASSERT_TRUE(virtualtimer::write_state_file(state, saved));
  const std::string stateVariable =
      std::string(virtualtimer::kStateFileVariable) + "=" + state.string();

  const Finished read = Run({"read", "--json", "--port", "1"}, {dropIn, stateVariable});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "") << "no progress line when standard error is no terminal";
  const nlohmann::json document = nlohmann::json::parse(read.out);
  EXPECT_EQ(document["loads"], (nlohmann::json{true, false, false, false}));
  EXPECT_EQ(document["events"][0],
            (nlohmann::json{{"load", 3},
                            {"action", "on"},
                            {"day", 12},
                            {"time", "05:06:07"},
                            {"note", "never fires: day code 12 names no day"}}));
  EXPECT_EQ(document["clock"]["weekday"], 3);

  const Finished closed = Run({"read", "--port", "7"}, {dropIn, stateVariable});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "timerctl: COM7 does not open: there is no such port\n");
}

// The computer stalls once, 400 ms, in the first exchange (the drop-in's
// host stall): set-load and sync-time are tried again and land, the loads
// they do not change kept, and the try is said.
TEST_F(Binary, AHostStallIsTriedAgainAndLands) {
  const std::string dropIn = "LD_LIBRARY_PATH=" DROPIN_FOLDER;
  const Finished trace = Run({}, {dropIn, "LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_NE(trace.out.find("liblanvik.so.1 => " DROPIN_FOLDER "/liblanvik.so.1"), std::string::npos)
      << trace.out;
  const fs::path state = folder_ / "state";
  // Loads 1 on, 2 off, 3 on, 4 on.
  virtualtimer::Image image = virtualtimer::DeviceModel::new_image(2, 12, 0, 0);
  image[1] = 1;
  image[3] = 1;
  image[4] = 1;
  virtualtimer::SavedState saved;
  saved[0] = virtualtimer::SavedDevice{image, std::nullopt};
  ASSERT_TRUE(virtualtimer::write_state_file(state, saved));
  const std::vector<std::string> variables = {
      dropIn, std::string(virtualtimer::kStateFileVariable) + "=" + state.string(),
      "LANVIK_VIRTUALTIMER_STALL=200ms,400ms"};

  const Finished load = Run({"set-load", "2", "on", "--port", "1"}, variables);
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.err.find("try 2 of 3"), std::string::npos) << load.err;
  const Finished sync = Run({"sync-time", "--port", "1"}, variables);
  EXPECT_EQ(sync.status, 0) << sync.err;
  EXPECT_NE(sync.err.find("try 2 of 3"), std::string::npos) << sync.err;

  const virtualtimer::StateFileRead read = virtualtimer::load_state_file(state);
  ASSERT_TRUE(read.state && (*read.state)[0]);
  const virtualtimer::Image& held = (*read.state)[0]->image;
  EXPECT_EQ((std::array{held[1], held[2], held[3], held[4]}),
            (std::array<std::uint8_t, 4>{1, 1, 1, 1}));
}

// A write and a read through each of the drop-in's adapter models, on real
// time: the timer holds the loads and events written, and the read gives
// them back. The models run side by side, each on its own state file, so
// that the whole takes one model's time (about 30 s). The write checks its
// own read-back, which judges the clock by the times the adapter's line
// calls stretched each half to.
TEST_F(Binary, WriteAndReadRoundTripOnEachAdapterModel) {
  const std::vector<std::string> models = {"request", "interrupt", "polling",
                                           "latency=1.5ms,stale=3ms,jitter=0.5ms"};
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    char time[9];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", (i * 5) % 24, (i * 7) % 60, (i * 11) % 60);
    events.push_back({{"load", i % 4 + 1},
                      {"action", i % 3 == 0 ? "off" : "on"},
                      {"day", i % 8 + 1},
                      {"time", time}});
  }
  const nlohmann::json loads = {true, false, true, true};
  const fs::path document = folder_ / "timer.json";
  std::ofstream(document) << nlohmann::json{{"loads", loads}, {"events", events}};

  const auto variables = [&](std::size_t model) {
    return std::vector<std::string>{
        "LD_LIBRARY_PATH=" DROPIN_FOLDER,
        std::string(virtualtimer::kStateFileVariable) + "=" +
            (folder_ / ("state" + std::to_string(model))).string(),
        std::string(virtualtimer::kAdapterVariable) + "=" + models[model]};
  };
  const auto all = [&](const std::vector<std::string>& args) {
    std::vector<pid_t> started;
    for (std::size_t model = 0; model < models.size(); ++model) {
      started.push_back(Start(args, variables(model), std::to_string(model)));
    }
    std::vector<Finished> finished;
    for (std::size_t model = 0; model < models.size(); ++model) {
      finished.push_back(Wait(started[model], std::to_string(model)));
    }
    return finished;
  };

  const std::vector<Finished> written = all({"write", document.string(), "--port", "1"});
  const std::vector<Finished> read = all({"read", "--json", "--port", "1"});
  for (std::size_t model = 0; model < models.size(); ++model) {
    SCOPED_TRACE(models[model]);
    ASSERT_EQ(written[model].status, 0) << written[model].err;
    ASSERT_EQ(read[model].status, 0) << read[model].err;
    const nlohmann::json back = nlohmann::json::parse(read[model].out);
    EXPECT_EQ(back["loads"], loads);
    ASSERT_EQ(back["events"].size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      for (const char* field : {"load", "action", "day", "time"}) {
        EXPECT_EQ(back["events"][i][field], events[i][field]) << "row " << i + 1 << " " << field;
      }
    }
  }

  // A model the drop-in does not know opens no port, rather than passing
  // for a direct one.
  const Finished unknown =
      Run({"read", "--port", "1"},
          {"LD_LIBRARY_PATH=" DROPIN_FOLDER, std::string(virtualtimer::kAdapterVariable) + "=usb"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("COM1 does not open"), std::string::npos) << unknown.err;
}

// A signal while the built program writes, on real time: the first is held
// until the write and its check end, a second abandons the write at once; a
// read ends at once. A signal ignored when the program starts, as nohup
// leaves SIGHUP, stays ignored for either.
struct SignalCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::chrono::milliseconds> signals;  // when, from the start
  int status;
  std::string says;
  bool holdsTheWrite;
  int signal = SIGINT;
  bool ignoredAtStart = false;
};

void PrintTo(const SignalCase& row, std::ostream* os) {
  *os << row.name;
}

class BinarySignals : public Binary, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(BinarySignals, WriteFinishesOnTheFirstAndIsAbandonedOnTheSecond) {
  const SignalCase& row = GetParam();
  const fs::path state = folder_ / "state";
  virtualtimer::SavedState saved;
  saved[0] =
      virtualtimer::SavedDevice{virtualtimer::DeviceModel::new_image(3, 14, 15, 16), std::nullopt};
  ASSERT_TRUE(virtualtimer::write_state_file(state, saved));
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 2}, {"action", "on"}, {"day", 8}, {"time", "10:11:12"}});
  }
  const fs::path document = folder_ / "timer.json";
  std::ofstream(document) << nlohmann::json{{"loads", {true, true, false, false}},
                                            {"events", events}};
  std::vector<std::string> args = row.args;
  for (std::string& arg : args) {
    if (arg == "DOCUMENT") {
      arg = document.string();
    }
  }

  const auto started = std::chrono::steady_clock::now();
  // Ignored here, the program inherits it ignored, as from nohup.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  if (row.ignoredAtStart) {
    ::sigaction(row.signal, &ignore, &before);
  }
  const pid_t pid =
      Start(args, {"LD_LIBRARY_PATH=" DROPIN_FOLDER,
                   std::string(virtualtimer::kStateFileVariable) + "=" + state.string()});
  if (row.ignoredAtStart) {
    ::sigaction(row.signal, &before, nullptr);
  }
  for (const std::chrono::milliseconds at : row.signals) {
    std::this_thread::sleep_until(started + at);
    ::kill(pid, row.signal);
  }
  const Finished finished = Wait(pid);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(finished.status, row.status) << finished.err;
  EXPECT_NE(finished.err.find(row.says), std::string::npos) << finished.err;
  if (row.ignoredAtStart) {
    EXPECT_EQ(finished.err, "") << "nothing to say of a signal asked to be ignored";
    EXPECT_EQ(finished.out.empty(), row.args.front() != "read") << "a read prints all the same";
  }
  const std::optional<virtualtimer::SavedState> after = virtualtimer::read_state_file(state);
  ASSERT_TRUE(after && (*after)[0]);
  const virtualtimer::Image& held = (*after)[0]->image;
  EXPECT_EQ(held[9] == 0x68 && held[72] == 12 && held[1] == 1 && held[2] == 1, row.holdsTheWrite);
  if (row.status == 130) {
    EXPECT_LT(took, row.signals.back() + std::chrono::seconds(3)) << "ended at once";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BinarySignals,
    ::testing::Values(SignalCase{"OnceDuringTheSendFinishesTheWrite",
                                 {"write", "DOCUMENT", "--port", "1"},
                                 {std::chrono::milliseconds(7000)},
                                 0,
                                 "timerctl: finishing the write",
                                 true},
                      SignalCase{"TwiceAbandonsIt",
                                 {"write", "DOCUMENT", "--port", "1"},
                                 {std::chrono::milliseconds(2000), std::chrono::milliseconds(2500)},
                                 130,
                                 "the timer may now hold part of it",
                                 false},
                      SignalCase{"OnceDuringAReadEndsIt",
                                 {"read", "--port", "1"},
                                 {std::chrono::milliseconds(1000)},
                                 130,
                                 "",
                                 false},
                      SignalCase{"IgnoredAtStartLeavesAReadRunning",
                                 {"read", "--port", "1"},
                                 {std::chrono::milliseconds(1000)},
                                 0,
                                 "",
                                 false,
                                 SIGHUP,
                                 true},
                      SignalCase{"IgnoredAtStartLeavesAWriteWhole",
                                 {"write", "DOCUMENT", "--port", "1"},
                                 {std::chrono::milliseconds(2000), std::chrono::milliseconds(2500)},
                                 0,
                                 "",
                                 true,
                                 SIGHUP,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The built program's doctor, only as far as it goes without looking at
// this machine's devices: its page, and a port number refused before any
// check.
TEST_F(Binary, DoctorPageAndBadPort) {
  const std::string dropIn = "LD_LIBRARY_PATH=" DROPIN_FOLDER;
  const Finished page = Run({"doctor", "--help"}, {dropIn});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("Usage: timerctl doctor"), std::string::npos) << page.out;

  const Finished refused = Run({"doctor", "--port", "0"}, {dropIn});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("timerctl: --port: ", 0), 0u) << refused.err;
}

// On the drop-in the built doctor asks the virtual timer through the
// library, and looks at this machine's COM1 only in /dev, /sys and /proc:
// whatever that is here (the console, often), it is not opened, and the
// virtual timer answers.
TEST_F(Binary, DoctorOnTheDropInAsksTheVirtualTimer) {
  const Finished doctor =
      Run({"doctor", "--port", "1", "--json"}, {"LD_LIBRARY_PATH=" DROPIN_FOLDER});
  EXPECT_EQ(doctor.status, 0) << doctor.out << doctor.err;
  const nlohmann::json report = nlohmann::json::parse(doctor.out);
  EXPECT_EQ(report["answered"], true) << doctor.out;
  EXPECT_EQ(report["checks"].back()["check"], "answer");
  EXPECT_EQ(report["checks"].back()["result"], "passed") << doctor.out;
}

// What a script sees when standard output takes nothing: a full disk, or
// a pipe whose reader has gone (the program ignores SIGPIPE, so that the
// write fails and is reported rather than killing it silently).
TEST_F(Binary, OutputThatDoesNotArriveEndsWithStatus1) {
  const fs::path document = folder_ / "week.json";
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1}, {"action", "off"}, {"day", 0}, {"time", "00:00:00"}});
  }
  std::ofstream(document) << nlohmann::json{
      {"loads", {false, false, false, false}},
      {"events", events}}.dump();
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  for (const int fd : {full, pipeEnds[1]}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"plan", document.string()}, {"--version"}}) {
      stdoutFd_ = fd;
      const Finished finished = Run(args, {"LD_LIBRARY_PATH=" DROPIN_FOLDER});
      EXPECT_EQ(finished.status, 1) << args.front() << ": " << finished.err;
      EXPECT_NE(finished.err.find("timerctl: cannot write standard output"), std::string::npos)
          << finished.err;
    }
  }
  ::close(full);
  ::close(pipeEnds[1]);
}

// Two programs on one port, as two cron jobs meet: while a write holds COM1,
// a second write and a read do not open it and end with status 1 having
// sent and printed nothing; the timer holds the first document whole.
TEST_F(Binary, ASecondProgramOnAHeldPortIsRefused) {
  const fs::path state = folder_ / "state";
  virtualtimer::SavedState saved;
  saved[0] =
      virtualtimer::SavedDevice{virtualtimer::DeviceModel::new_image(3, 14, 15, 16), std::nullopt};
  ASSERT_TRUE(virtualtimer::write_state_file(state, saved));
  const auto document = [&](const char* name, const char* time) {
    nlohmann::json events = nlohmann::json::array();
    for (int i = 0; i < 16; ++i) {
      events.push_back({{"load", 2}, {"action", "on"}, {"day", 8}, {"time", time}});
    }
    const fs::path path = folder_ / name;
    std::ofstream(path) << nlohmann::json{{"loads", {true, true, false, false}},
                                          {"events", events}};
    return path.string();
  };
  const std::string first = document("first.json", "10:11:12");
  const std::string second = document("second.json", "20:21:22");
  const std::vector<std::string> variables{
      "LD_LIBRARY_PATH=" DROPIN_FOLDER,
      std::string(virtualtimer::kStateFileVariable) + "=" + state.string()};

  const pid_t writing = Start({"write", first, "--port", "1"}, variables);
  // Held once the first program has the port's lock open, which it takes
  // only with the port (looked at from outside: a lock tried here could
  // keep it from the program).
  const fs::path lock = virtualtimer::port_lock_path(state, 1);
  const auto holds = [&] {
    std::error_code error;
    for (const auto& fd :
         fs::directory_iterator("/proc/" + std::to_string(writing) + "/fd", error)) {
      if (fs::read_symlink(fd.path(), error) == lock) {
        return true;
      }
    }
    return false;
  };
  bool held = false;
  for (int tries = 0; tries < 500 && !(held = holds()); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(held) << "the first write never opened COM1";

  const Finished refused = Run({"write", second, "--port", "1"}, variables);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("COM1 is in use by another program"), std::string::npos)
      << refused.err;
  const Finished read = Run({"read", "--json", "--port", "1"}, variables);
  EXPECT_EQ(read.status, 1) << read.err;
  EXPECT_EQ(read.out, "");

  const Finished written = Wait(writing);
  EXPECT_EQ(written.status, 0);
  const std::optional<virtualtimer::SavedState> after = virtualtimer::read_state_file(state);
  ASSERT_TRUE(after && (*after)[0]);
  const virtualtimer::Image& image = (*after)[0]->image;
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(image[10 + 4 * row], 10) << "row " << row + 1 << " is the first document's";
  }
}

// --output /dev/stdout, standard output a log the shell appends to: the
// text is added at its end, and the log stays the file it was.
TEST_F(Binary, OutputToDevStdoutIsAddedToWhatStandardOutputIs) {
  const fs::path document = folder_ / "week.json";
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1}, {"action", "off"}, {"day", 0}, {"time", "00:00:00"}});
  }
  std::ofstream(document) << nlohmann::json{
      {"loads", {true, false, false, false}},
      {"events", events}}.dump();
  const fs::path log = folder_ / "log";
  std::ofstream(log) << "before\n";
  stdoutFd_ = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(stdoutFd_, 0);
  const Finished plan = Run({"plan", document.string(), "--json", "--output", "/dev/stdout"},
                            {"LD_LIBRARY_PATH=" DROPIN_FOLDER});
  ::close(stdoutFd_);
  EXPECT_EQ(plan.status, 0) << plan.err;
  const std::string logged = Contents(log);
  ASSERT_TRUE(logged.starts_with("before\n{")) << logged;
  EXPECT_TRUE(nlohmann::json::parse(logged.substr(7)).is_object());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
}

}  // namespace
