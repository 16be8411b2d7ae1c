// timerctl doctor on a machine of the test's own: a folder with its own
// dev, sys, proc and udev, whose serial ports are pseudo-terminals, and the
// virtual timers of the virtual-clock library behind COM1-COM4, which is
// what doctor opens and asks: the pseudo-terminals are never opened. Nothing
// here looks at this machine's devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "doctor/doctor_probe.h"
#include "lanvik.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

namespace fs = std::filesystem;

// Pids no real process has (above the kernel's largest pid_max).
constexpr int kOtherPid = 5000001;

// A pseudo-terminal standing in for a serial port: a character device that
// opens like one but has no modem lines.
class PseudoTerminal {
 public:
  // The steps run in order, and path_ is set only when all three succeed, so an empty path() means
  // there is no usable terminal; DoctorTest::SetUp asserts on that. O_NOCTTY keeps the terminal
  // from becoming the test process's controlling terminal.
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      // ptsname returns a buffer that a later call may overwrite; the assignment copies the name
      // at once.
      path_ = ::ptsname(master_);
    }
  }
  // Closing the master end takes the terminal away, so the object has to outlive the links that
  // lead to its path. After a failed open this is close(-1), which only returns an error.
  ~PseudoTerminal() { ::close(master_); }
  // A copy would close the same descriptor a second time, perhaps after the number had gone to
  // another file.
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const fs::path& path() const { return path_; }
  // The number of the device the node stands for (st_rdev), not of the file system that holds the
  // node. The status starts zeroed, so a failed stat gives 0.
  dev_t rdev() const {
    struct stat status {};
    ::stat(path_.c_str(), &status);
    return status.st_rdev;
  }

 private:
  int master_;
  fs::path path_;
};

// Sees every open of one file.
class OpenWatch {
 public:
  // Opens are seen only from here on, so the watch has to be made before doctor runs. It is placed
  // on the file itself, so an open through one of the tree's links counts too. IN_NONBLOCK lets
  // Opened() return at once when nothing happened.
  explicit OpenWatch(const fs::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // With no event queued the read fails instead of waiting, and the answer is false. Reading also
  // takes events off the queue, so only the first call covers the whole time since the watch was
  // made.
  bool Opened() {
    char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// getline drops the line ends, and a final newline adds no empty entry: "a\nb\n" gives two lines.
// The tests can therefore index the result by check.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Replaces a file that is already there, which is how a test overrides the console files SetUp
// wrote. The stream is a temporary, so the text is flushed and the file closed before the function
// returns.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The link comes first here, the reverse of create_symlink. The target is stored as given: a
// relative one such as "ttyUSB0" is resolved from the link's own folder, and it may be created
// later. A link that already exists makes create_symlink throw.
void Link(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

// The major:minor form, such as 4:64, under which /sys/dev/char lists a device; udev's database
// puts a c before it for a character device.
std::string DeviceNumber(dev_t rdev) {
  return std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
}

// The machine a test builds, with one serial port on it.
struct Machine {
  // Held by reference because the fixture binds it during construction, before SetUp fills in the
  // folders; a copy would keep the empty paths.
  const doctor::DoctorSystem& system;
  const PseudoTerminal& port;

  // The port, under its kernel name in /dev.
  void Attach(const std::string& name) const { Link(system.dev / name, port.path()); }
  // Makes the parts of a /proc entry that the tests need: the program's name in comm, ending in a
  // newline as the kernel writes it, and its open files in fd. The fd link names the
  // pseudo-terminal, not the tree's /dev/ttyS0, since the kernel's own links name the file reached
  // after links are followed.
  void Process(int pid, const std::string& name, bool holdsPort) const {
    const fs::path folder = system.proc / std::to_string(pid);
    Write(folder / "comm", name + "\n");
    fs::create_directories(folder / "fd");
    if (holdsPort) {
      Link(folder / "fd" / "3", port.path());
    }
  }
};

// Gives each test its own tree and terminal. A test adds devices and processes through machine_,
// changes how the library opens through doctor_, then calls Doctor and compares what it printed;
// the virtual timer shows what reached the device.
class DoctorTest : public TimerctlTest {
 protected:
  // A failed ASSERT in here keeps the test body from running, so the tests can rely on the tree
  // and the terminal being there.
  void SetUp() override {
    TimerctlTest::SetUp();
    ASSERT_TRUE(tree_.isValid());
    ASSERT_FALSE(port_.path().empty());
    // Links in the temporary folder's own path are resolved first, so a path resolved inside the
    // tree still begins with one of the roots below.
    const fs::path root = fs::canonical(tree_.path().toStdString());
    doctor_ = {root / "dev",      root / "sys", root / "proc",
               root / "run/udev", {},           [] {
                 // Durations come from the virtual clock, so figures such as the 0.59 s of a
                 // status read are the same however fast the computer is.
                 return virtualtimer::elapsed(); }};
    // The folders must exist before a test's setup runs: some NoDevice rows create files straight
    // in dev with ofstream, which makes no folders.
    for (const fs::path& folder : {doctor_.dev, doctor_.sys, doctor_.proc, doctor_.udev}) {
      fs::create_directories(folder);
    }
    // A machine whose console is the first virtual terminal.
    Write(doctor_.sys / "class/tty/console/active", "tty0\n");
    // Both places that can name a console start out with tty0, which is no serial port. A console
    // test overwrites one of them and leaves the other, so it is clear which one doctor went by.
    Write(doctor_.proc / "cmdline", "BOOT_IMAGE=/vmlinuz root=/dev/vda1 console=tty0 quiet\n");
  }

  // The library's open fails as the real library's does, with `error`.
  void OpenFails(int error) {
    // The error is captured by value, since the lambda runs long after OpenFails has returned.
    // errno is set right before the return, where the caller looks for the cause.
    doctor_.open_port = [error](std::int32_t) {
      errno = error;
      return -1;
    };
  }

  // The port is the COM number, counted from 1: without a /dev/com1, COM1 is ttyS0, and COM3 is
  // ttyS2.
  Outcome Doctor(int port, bool json = false) {
    std::vector<std::string> args{"doctor", "--port", std::to_string(port)};
    if (json) {
      args.push_back("--json");
    }
    return Run(args);
  }

  QTemporaryDir tree_;
  PseudoTerminal port_;
  const Machine machine_{doctor_, port_};
};

// Joins the names of the checks, so that one comparison covers which ones ran and in what order. A
// line's name lies between its first space and its first colon: in "✓ device: ..." the mark takes
// three bytes, so the space is at 3, the colon at 10, and 10 - 3 - 1 = 6 characters give "device".
// Searching for the space also copes with "!", which is a single byte.
std::string Ids(const std::vector<std::string>& lines) {
  std::string ids;
  for (const std::string& line : lines) {
    const std::size_t mark = line.find(' ');
    if (!ids.empty()) {
      ids += ' ';
    }
    ids += line.substr(mark + 1, line.find(':') - mark - 1);
  }
  return ids;
}

TEST_F(DoctorTest, HealthyPortSaysAllIsWellAndAsksTheTimerOnceThroughTheLibrary) {
  machine_.Attach("ttyS0");
  // Made before the run, since an earlier open would go unseen.
  OpenWatch watch(port_.path());
  const Outcome outcome = Doctor(1);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::vector<std::string> lines = Lines(outcome.out);
  // ASSERT rather than EXPECT, because the lines are indexed below and a check that is left out
  // would shift them or put an index past the end.
  ASSERT_EQ(Ids(lines), "device console adapter access lines answer") << outcome.out;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("✓ ")) << line;
  }
  EXPECT_EQ(lines[0], "✓ device: COM1 is /dev/ttyS0 → " + port_.path().string() +
                          " (there is no /dev/com1), a character device");
  EXPECT_EQ(lines[1], "✓ console: ttyS0 is not the system console");
  // Line calls that take no time: the status read took its fixed waits.
  EXPECT_EQ(lines[4],
            "✓ lines: the line calls work: one takes 0.0 µs, from a status read of 0.59 s (its "
            "fixed waits 0.59 s); reading everything takes about 4.75 s here, writing everything "
            "about 10.67 s");
  EXPECT_EQ(lines[5], "✓ answer: the timer answered on COM1, loads 1 on, 2 off, 3 on, 4 off");
  // The library's port is the virtual timer's: the machine's device, a
  // pseudo-terminal here, is looked at and never opened.
  EXPECT_FALSE(watch.Opened());
  // One getstate and nothing else went to the timer.
  EXPECT_EQ(virtualtimer::elapsed(), std::chrono::milliseconds(586));
  // 586 ms is the 0.59 s of the lines check before rounding; a second exchange would have added
  // its own waits. The unchanged image shows that doctor only read.
  EXPECT_EQ(virtualtimer::device_image(1), PreparedImage());
}

TEST_F(DoctorTest, JsonHoldsEveryCheckWithItsFigures) {
  // A relative link, so COM1 is reached in two steps: com1 to ttyUSB0, and ttyUSB0 to the
  // pseudo-terminal. Both appear in "links" below, the first without the tree's root.
  Link(doctor_.dev / "com1", "ttyUSB0");
  machine_.Attach("ttyUSB0");
  const Outcome outcome = Doctor(1, true);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const nlohmann::json report = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(report["port"], 1);
  EXPECT_EQ(report["device"], "/dev/com1");
  EXPECT_EQ(report["answered"], true);
  ASSERT_EQ(report["checks"].size(), 6u);
  // Two strings in braces make a JSON array here, not a key with its value.
  EXPECT_EQ(report["checks"][0]["details"]["links"],
            (nlohmann::json{"/dev/ttyUSB0", port_.path().string()}));
  EXPECT_EQ(report["checks"][1]["details"]["kernel_name"], "ttyUSB0");
  const nlohmann::json& lines = report["checks"][4];
  EXPECT_EQ(lines["check"], "lines");
  EXPECT_EQ(lines["result"], "passed");
  EXPECT_EQ(lines["details"]["status_read_ms"], 586.0);
  // The fixed waits of a read and a write of everything, plus the line calls.
  EXPECT_GE(lines["details"]["read_all_ms"].get<double>(), 4746.0);
  // These lower bounds are the 4.75 s and 10.67 s of the text report, in milliseconds and
  // unrounded.
  EXPECT_GE(lines["details"]["write_all_ms"].get<double>(), 10666.0);
  EXPECT_EQ(report["checks"][5]["details"]["loads"], (nlohmann::json{true, false, true, false}));
}

// The setup gets only the dev folder, and the line is doctor's whole output without its final
// newline.
struct DeviceCase {
  const char* name;
  std::function<void(const fs::path& dev)> setup;
  std::string line;
};

// GoogleTest finds this by the row's type, so it has to stand in the same namespace as the struct.
// Without it a failure would show the row as raw bytes.
void PrintTo(const DeviceCase& row, std::ostream* os) {
  *os << row.name;
}

// DoctorTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NoDevice : public DoctorTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(NoDevice, EndsAtTheFirstCheck) {
  GetParam().setup(doctor_.dev);
  // Needed to end the run here: when the library opens the port all the same, a missing device is
  // only a warning and the checks go on, as ALibraryThatDrivesNoDeviceHereIsAskedAllTheSame shows.
  OpenFails(ENOENT);
  const Outcome outcome = Doctor(3);
  EXPECT_EQ(outcome.status, 1);
  // The whole output is compared, so a further check would fail the test as well.
  EXPECT_EQ(outcome.out, GetParam().line + "\n");
  EXPECT_TRUE(NothingExchanged());
}

const DeviceCase kNoDevices[] = {
    {"Missing", [](const fs::path&) {},
     "✗ device: COM3 is /dev/ttyS2 (there is no /dev/com3), which does not exist — connect the "
     "adapter, or choose the port the timer is on; a USB adapter gets the name /dev/com3 from a "
     "udev rule (see HARDWARE in man timerctl)"},
    {"MissingWithAdaptersAround",
     [](const fs::path& dev) {
       // Created in the reverse of name order, while the expected line lists ttyACM1 first: the
       // list is sorted by name. Empty regular files are enough to be listed.
       std::ofstream(dev / "ttyUSB0");
       std::ofstream(dev / "ttyACM1");
     },
     "✗ device: COM3 is /dev/ttyS2 (there is no /dev/com3), which does not exist — serial "
     "devices here: /dev/ttyACM1, /dev/ttyUSB0; a USB adapter gets the name /dev/com3 from a "
     "udev rule (see HARDWARE in man timerctl)"},
    {"PlainFile", [](const fs::path& dev) { std::ofstream(dev / "com3"); },
     "✗ device: COM3 is /dev/com3, which is a regular file, not a character device — this is no "
     "serial port: /dev/com3 should be the adapter's device, or a link to it"},
};

// The row's name becomes the end of the test's name, so it must be unique within its table and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Doctor, NoDevice, ::testing::ValuesIn(kNoDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// A library that opens a port this machine has no device for (the virtual
// timer's) drives none of its devices: doctor says so and asks the timer.
TEST_F(DoctorTest, ALibraryThatDrivesNoDeviceHereIsAskedAllTheSame) {
  const Outcome outcome = Doctor(1);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::vector<std::string> lines = Lines(outcome.out);
  // With no device to look at, the console and adapter checks are left out, so the answer is at
  // index 3 here, not 5.
  ASSERT_EQ(Ids(lines), "device access lines answer") << outcome.out;
  EXPECT_EQ(lines[0],
            "! device: COM1 is /dev/ttyS0 (there is no /dev/com1), which does not exist; the "
            "library opened COM1 all the same, so it does not drive /dev/ttyS0 (as the virtual "
            "timer's does not)");
  EXPECT_EQ(lines[1], "✓ access: the library opened COM1");
  EXPECT_EQ(lines[3], "✓ answer: the timer answered on COM1, loads 1 on, 2 off, 3 on, 4 off");
}

// The device is the name the message uses for the port, and the reason is the evidence quoted
// after the colon.
struct ConsoleCase {
  const char* name;
  std::function<void(const Machine&)> setup;
  std::string device;
  std::string reason;
};

void PrintTo(const ConsoleCase& row, std::ostream* os) {
  *os << row.name;
}

class Console : public DoctorTest, public ::testing::WithParamInterface<ConsoleCase> {};

// The library refuses the console before opening it.
TEST_P(Console, IsNeverOpened) {
  GetParam().setup(machine_);
  // The same error means a port held by another program in kOpenFailures. Here the run ends at the
  // console check, before access could report it that way.
  OpenFails(EBUSY);
  OpenWatch watch(port_.path());
  const Outcome outcome = Doctor(1);
  EXPECT_EQ(outcome.status, 1);
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(Ids(lines), "device console") << outcome.out;
  EXPECT_EQ(lines[1], "✗ console: " + GetParam().device +
                          " (ttyS0) is this machine's system console: " + GetParam().reason +
                          "; it was not opened — choose another port: the kernel's messages and "
                          "a login prompt use this one");
  EXPECT_FALSE(watch.Opened());
  EXPECT_TRUE(NothingExchanged());
}

// A library that opens the port all the same drives another one than the
// console: the virtual timer's is asked, the console left alone.
TEST_P(Console, IsLeftAloneByALibraryThatOpensAnotherPort) {
  GetParam().setup(machine_);
  OpenWatch watch(port_.path());
  const Outcome outcome = Doctor(1);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const std::vector<std::string> lines = Lines(outcome.out);
  // The adapter check is left out: the port the library opened is not this device, so an adapter
  // found for it would say nothing about the timer's port.
  ASSERT_EQ(Ids(lines), "device console access lines answer") << outcome.out;
  EXPECT_EQ(lines[1], "! console: " + GetParam().device +
                          " (ttyS0) is this machine's system console: " + GetParam().reason +
                          "; the library opened COM1 all the same, so it does not drive " +
                          GetParam().device + " (as the virtual timer's does not)");
  EXPECT_EQ(lines[2], "✓ access: the library opened COM1");
  EXPECT_FALSE(watch.Opened());
}

const ConsoleCase kConsoles[] = {
    {"ActiveConsole",
     [](const Machine& test) {
       test.Attach("ttyS0");
       // The file holds a list separated by spaces, and ttyS0 counts although it is not the first
       // name. The command line still says tty0, so the reason must come from this file.
       Write(test.system.sys / "class/tty/console/active", "tty0 ttyS0\n");
     },
     "/dev/ttyS0", "/sys/class/tty/console/active names ttyS0"},
    {"KernelCommandLine",
     [](const Machine& test) {
       test.Attach("ttyS0");
       // The name ends at the comma and the rest is the line's settings; the reason quotes the
       // argument whole. The active file still names only tty0.
       Write(test.system.proc / "cmdline", "root=/dev/vda1 console=ttyS0,115200n8\n");
     },
     "/dev/ttyS0", "the kernel command line says console=ttyS0,115200n8"},
    // A node whose own name says nothing: the kernel's device number does.
    {"ByDeviceNumber",
     [](const Machine& test) {
       // The tree has no /dev/ttyS0 in this row, so the kernel name cannot be read off the path.
       test.Attach("com1");
       const fs::path tty = test.system.sys / "devices/platform/serial8250/tty/ttyS0";
       fs::create_directories(tty);
       const dev_t rdev = test.port.rdev();
       // The way from node to name: com1 leads to the pseudo-terminal, whose number, say 136:5, is
       // the link's name under dev/char, and the last part of the link's target is ttyS0. The
       // number differs from run to run, so it is asked of the port.
       Link(test.system.sys / "dev/char" / DeviceNumber(rdev), tty);
       Write(test.system.sys / "class/tty/console/active", "ttyS0\n");
     },
     "/dev/com1", "/sys/class/tty/console/active names ttyS0"},
};

INSTANTIATE_TEST_SUITE_P(Doctor, Console, ::testing::ValuesIn(kConsoles),
                         [](const auto& info) { return std::string(info.param.name); });

// The same tty name is used for the node in dev and for the entries in sys; the two must agree for
// the adapter to be found.
struct AdapterCase {
  const char* name;
  std::string tty;
  std::function<void(const fs::path& sys)> setup;
  std::string line;
};

void PrintTo(const AdapterCase& row, std::ostream* os) {
  *os << row.name;
}

// A USB device in the fake /sys whose first interface has the terminal
// `tty`, driven by `driver`: in a port folder of its own below the interface
// (USB serial drivers), or straight below it (`portFolder` empty, ACM); with
// an interrupt endpoint polled every `interval` when one is given.
void UsbDevice(const fs::path& sys, const std::string& tty, const std::string& driver,
               const std::string& ids, const std::string& portFolder,
               const std::string& interval = {}) {
  // The names follow the kernel's scheme: 1-2 is the device on port 2 of bus 1, and 1-2:1.0 is
  // interface 0 of its configuration 1. The ids lie in the device's folder, the endpoints in the
  // interface's.
  const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
  const fs::path interface = usb / "1-2:1.0";
  // With the port folder "ttyUSB0" the terminal is at 1-2:1.0/ttyUSB0/tty/ttyUSB0; with an empty
  // one it is at 1-2:1.0/tty/ttyACM0. The driver link below goes into whichever folder this picks.
  const fs::path port = portFolder.empty() ? interface : interface / portFolder;
  fs::create_directories(port / "tty" / tty);
  // "0403:6001" splits into the four characters before the colon, 0403, and those from index 5 on,
  // 6001.
  Write(usb / "idVendor", ids.substr(0, 4) + "\n");
  Write(usb / "idProduct", ids.substr(5) + "\n");
  fs::create_directories(sys / "bus/usb/drivers" / driver);
  // The driver's name is the last part of the link's target, so the folder made above needs no
  // content.
  Link(port / "driver", sys / "bus/usb/drivers" / driver);
  // Resolved from port/tty/<tty>, two steps up is the port folder, the one with the driver link.
  // An absolute target would not follow the form /sys itself uses.
  Link(port / "tty" / tty / "device", "../..");
  Link(sys / "class/tty" / tty, port / "tty" / tty);
  // A bulk endpoint is there in all cases, with an interval of 0ms, so the age of the CTS reports
  // has to be taken from the interrupt endpoint and not from whichever comes first.
  Write(interface / "ep_02/type", "Bulk\n");
  Write(interface / "ep_02/direction", "out\n");
  Write(interface / "ep_02/interval", "0ms\n");
  if (!interval.empty()) {
    Write(interface / "ep_81/type", "Interrupt\n");
    Write(interface / "ep_81/direction", "in\n");
    Write(interface / "ep_81/interval", interval + "\n");
  }
  // Only this driver gets product names and a latency timer, so the other rows expect the bare
  // ids. The timer's value is read through the port folder: the /sys/bus/usb-serial path in the
  // expected line does not exist in the tree.
  if (driver == "ftdi_sio") {
    Write(usb / "manufacturer", "FTDI\n");
    Write(usb / "product", "FT232R USB UART\n");
    Write(port / "latency_timer", "16\n");
  }
}

class Adapter : public DoctorTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(Adapter, IsNamedFromSys) {
  // The com1 link takes COM1 to whatever tty the row names; without it COM1 would be ttyS0.
  Link(doctor_.dev / "com1", GetParam().tty);
  machine_.Attach(GetParam().tty);
  GetParam().setup(doctor_.sys);
  const Outcome outcome = Doctor(1);
  const std::vector<std::string> lines = Lines(outcome.out);
  // All six checks run even where the adapter check fails, as in the CdcAcm row. The exit status
  // is not compared, since the rows differ in result.
  ASSERT_EQ(Ids(lines), "device console adapter access lines answer") << outcome.out;
  EXPECT_EQ(lines[2], GetParam().line);
}

const AdapterCase kAdapters[] = {
    {"Ftdi", "ttyUSB0",
     [](const fs::path& sys) { UsbDevice(sys, "ttyUSB0", "ftdi_sio", "0403:6001", "ttyUSB0"); },
     "✓ adapter: USB adapter, driver ftdi_sio, 0403:6001 (FTDI FT232R USB UART), latency timer "
     "16 ms (/sys/bus/usb-serial/devices/ttyUSB0/latency_timer); each line change and each "
     "status read is a USB request of about 1 ms, and CTS is read as it stands"},
    {"Ch341", "ttyUSB1",
     [](const fs::path& sys) { UsbDevice(sys, "ttyUSB1", "ch341", "1a86:7523", "ttyUSB1", "1ms"); },
     "✓ adapter: USB adapter, driver ch341, 1a86:7523; each line change is a USB request of about "
     "1 ms, and CTS comes from the adapter's reports, up to 2 ms old: the library learns their age "
     "from each exchange's first byte and holds the clock that much longer before each bit it "
     "reads, up to 76 ms"},
    {"Pl2303PeriodicReports", "ttyUSB0",
     [](const fs::path& sys) {
       // The expected age is one millisecond more than the polling interval: 16 ms gives up to 17
       // ms, as 1 ms gives up to 2 ms in the Ch341 row.
       UsbDevice(sys, "ttyUSB0", "pl2303", "067b:2303", "ttyUSB0", "16ms");
     },
     "✓ adapter: USB adapter, driver pl2303, 067b:2303; each line change is a USB request of about "
     "1 ms, and CTS comes from the adapter's reports, up to 17 ms old: the library learns their "
     "age from each exchange's first byte and holds the clock that much longer before each bit it "
     "reads, up to 76 ms"},
    // Reports polled more seldom than the library can wait for.
    {"Pl2303SlowReports", "ttyUSB0",
     [](const fs::path& sys) {
       // By the same sum 64 ms gives 65 ms, and the check turns from passed to a warning with
       // advice.
       UsbDevice(sys, "ttyUSB0", "pl2303", "067b:2303", "ttyUSB0", "64ms");
     },
     "! adapter: USB adapter, driver pl2303, 067b:2303; each line change is a USB request of about "
     "1 ms, and CTS comes from the adapter's reports, up to 65 ms old: the library learns their "
     "age from each exchange's first byte and holds the clock that much longer before each bit it "
     "reads, up to 76 ms — its reports can be older than the library can wait for, and reads may "
     "then fail: use an adapter whose driver asks for CTS (an FTDI or CP210x chip)"},
    {"UnknownDriver", "ttyUSB0",
     [](const fs::path& sys) { UsbDevice(sys, "ttyUSB0", "mos7840", "9710:7840", "ttyUSB0"); },
     "✓ adapter: USB adapter, driver mos7840, 9710:7840; how old the CTS this driver reports is, "
     "is not known here"},
    // An ACM device's terminal hangs straight below its interface.
    {"CdcAcm", "ttyACM0",
     [](const fs::path& sys) { UsbDevice(sys, "ttyACM0", "cdc_acm", "2341:0043", "", "1ms"); },
     "✗ adapter: USB adapter, driver cdc_acm, 2341:0043; a USB CDC-ACM port (cdc_acm) always "
     "reports CTS set, whatever the line does: it cannot drive the timer — use an adapter with "
     "an FTDI, CP210x, PL2303 or CH340 chip that brings out DTR, RTS and CTS (CH343, CH9102 and "
     "microcontroller-based adapters are of the CDC-ACM class too)"},
    {"BuiltIn", "ttyS0",
     [](const fs::path& sys) {
       // The same links as UsbDevice makes, but with no USB device above the port: the driver is
       // found two steps up, and there are no ids to report.
       const fs::path platform = sys / "devices/platform/serial8250";
       fs::create_directories(platform / "tty/ttyS0");
       fs::create_directories(sys / "bus/platform/drivers/serial8250");
       Link(platform / "driver", sys / "bus/platform/drivers/serial8250");
       Link(platform / "tty/ttyS0/device", "../..");
       Link(sys / "class/tty/ttyS0", platform / "tty/ttyS0");
     },
     "✓ adapter: a built-in port (driver serial8250), no USB adapter"},
    {"Unknown", "ttyS0", [](const fs::path&) {},
     "✓ adapter: /sys tells nothing about ttyS0: no USB adapter known there"},
};

INSTANTIATE_TEST_SUITE_P(Doctor, Adapter, ::testing::ValuesIn(kAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program's lock keeps the library out: the holder is named from
// /proc, and nothing more is tried.
TEST_F(DoctorTest, PortHeldByAnotherProgramIsNamed) {
  machine_.Attach("ttyS0");
  // Both processes are in /proc, but only this one has an open file that leads to the port, so
  // bash must not be named.
  machine_.Process(kOtherPid, "minicom", true);
  machine_.Process(kOtherPid + 1, "bash", false);
  virtualtimer::hold_elsewhere(1, true);
  const Outcome outcome = Doctor(1);
  // Released before the checks below, because a failing ASSERT leaves the test at once and would
  // skip this.
  virtualtimer::hold_elsewhere(1, false);
  EXPECT_EQ(outcome.status, 1);
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(Ids(lines), "device console adapter access") << outcome.out;
  // The message says /dev/ttyS0 although the process's fd link names the pseudo-terminal: the
  // holder is matched by the device both lead to.
  EXPECT_EQ(lines[3], "✗ access: /dev/ttyS0 is held by minicom (pid " + std::to_string(kOtherPid) +
                          ", a terminal program) — close it");
  EXPECT_TRUE(NothingExchanged());
}

// The message is only how the text after "✗ access: " begins; what follows can depend on the
// machine, as the group's name does.
struct OpenFailure {
  const char* name;
  int error;
  std::string message;
};

void PrintTo(const OpenFailure& row, std::ostream* os) {
  *os << row.name;
}

class DoesNotOpen : public DoctorTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(DoesNotOpen, SaysWhyAndWhatToDo) {
  machine_.Attach("ttyS0");
  OpenFails(GetParam().error);
  const Outcome outcome = Doctor(1);
  EXPECT_EQ(outcome.status, 1);
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(Ids(lines), "device console adapter access") << outcome.out;
  EXPECT_TRUE(lines[3].starts_with("✗ access: " + GetParam().message)) << lines[3];
  // The dash separates what was found from the advice, so its presence shows that some advice is
  // given.
  EXPECT_TRUE(Contains(lines[3], " — ")) << "with what to do: " << lines[3];
  EXPECT_TRUE(NothingExchanged());
}

// The EBUSY row adds no process to /proc, so the line can only speak of "another program";
// PortHeldByAnotherProgramIsNamed covers a holder that can be found.
const OpenFailure kOpenFailures[] = {
    // The pseudo-terminal's group is whatever this machine gives them.
    {"NoAccess", EACCES, "/dev/ttyS0 does not open: no access (its group is "},
    {"TakenExclusively", EBUSY, "/dev/ttyS0 is held by another program"},
    {"NoPortBehindIt", EIO,
     "/dev/ttyS0 does not open (Input/output error): there is no port behind it"},
};

INSTANTIATE_TEST_SUITE_P(Doctor, DoesNotOpen, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The device's group is dialout in every case. (The facts are made in the
// test, not held here: GCC 12 at -O3 takes the strings of a static array of
// them for uninitialized.)
struct GroupCase {
  const char* name;
  // Whether the group's list of members has the user, while in_login is whether the running login
  // has the group. They differ after the user is added, until the next login.
  bool listed;
  bool in_login;
  std::string fix;
};

void PrintTo(const GroupCase& row, std::ostream* os) {
  *os << row.name;
}

// No DoctorTest underneath: the function under test works from its arguments alone and needs no
// tree or timer.
class AccessFix : public ::testing::TestWithParam<GroupCase> {};

TEST_P(AccessFix, FitsWhereTheUserStands) {
  // The namespace has to be written out below, since the fixture class is also called AccessFix.
  const doctor::GroupFacts facts{"dialout", GetParam().listed, GetParam().in_login};
  EXPECT_EQ(doctor::AccessFix(facts, "/dev/ttyUSB0"), GetParam().fix);
}

const GroupCase kGroupCases[] = {
    {"NotInTheGroup", false, false,
     "join the group dialout: sudo usermod -aG dialout \"$USER\", then log out and in again"},
    {"AddedButNotLoggedInAgain", true, false,
     "you are in the group dialout, but this login started before you were added: log out and "
     "in again"},
    {"GroupMayNotWrite", true, true,
     "the group dialout may not write to /dev/ttyUSB0 (see ls -l /dev/ttyUSB0); a udev rule "
     "with GROUP=\"dialout\", MODE=\"0660\" gives it access"},
};

INSTANTIATE_TEST_SUITE_P(Doctor, AccessFix, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SharedCase {
  const char* name;
  std::function<void(const Machine&)> setup;
  std::string line;  // empty: the access check passes
};

void PrintTo(const SharedCase& row, std::ostream* os) {
  *os << row.name;
}

class Shared : public DoctorTest, public ::testing::WithParamInterface<SharedCase> {};

// Programs that open the port without locking it do not keep the library
// out, but change its lines under the timer.
TEST_P(Shared, OtherUsersOfThePortAreWarnedOf) {
  machine_.Attach("ttyS0");
  GetParam().setup(machine_);
  const Outcome outcome = Doctor(1);
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(Ids(lines), "device console adapter access lines answer") << outcome.out;
  EXPECT_EQ(outcome.status, 0) << "warnings do not fail";
  // An empty line in the row means that nothing is to be warned of, so the text of a passed check
  // is expected.
  if (GetParam().line.empty()) {
    EXPECT_EQ(lines[3],
              "✓ access: /dev/ttyS0 opens for reading and writing, and no other program has it "
              "open");
  } else {
    EXPECT_EQ(lines[3], GetParam().line);
  }
}

// This string and kPid must stay above kShared: the rows are built from them when the program
// starts, and within a file such initialization runs from top to bottom.
const std::string kModemManagerFix =
    "keep it off the port with ENV{ID_MM_DEVICE_IGNORE}=\"1\" in a udev rule (see HARDWARE in man "
    "timerctl), "
    "or stop it: sudo systemctl stop ModemManager";
const std::string kPid = std::to_string(kOtherPid);

const SharedCase kShared[] = {
    {"Getty", [](const Machine& test) { test.Process(kOtherPid, "agetty", true); },
     "! access: /dev/ttyS0 opens for reading and writing, but agetty (pid " + kPid +
         ", a login prompt on this port) has it open too, and may change its lines — turn it "
         "off: sudo systemctl disable --now serial-getty@ttyS0.service"},
    {"Brltty", [](const Machine& test) { test.Process(kOtherPid, "brltty", true); },
     "! access: /dev/ttyS0 opens for reading and writing, but brltty (pid " + kPid +
         ", the braille display driver, which takes USB serial adapters) has it open too, and "
         "may change its lines — remove it unless a braille display is used: sudo apt remove "
         "brltty"},
    {"TimerProgram", [](const Machine& test) { test.Process(kOtherPid, "timer", true); },
     "! access: /dev/ttyS0 opens for reading and writing, but timer (pid " + kPid +
         ", the timer program, which holds its port while it runs) has it open too, and may "
         "change its lines — close it, or choose this port only in one program"},
    {"ModemManagerHoldsIt",
     [](const Machine& test) { test.Process(kOtherPid, "ModemManager", true); },
     "! access: /dev/ttyS0 opens for reading and writing, but ModemManager (pid " + kPid +
         ", which probes serial ports for modems) has it open too, and may change its lines — " +
         kModemManagerFix},
    {"ModemManagerRuns",
     [](const Machine& test) { test.Process(kOtherPid, "ModemManager", false); },
     "! access: /dev/ttyS0 opens for reading and writing, but ModemManager runs and may probe "
     "it, which toggles its lines — " +
         kModemManagerFix},
    {"ModemManagerTold",
     [](const Machine& test) {
       // The program runs without having the port open, as in ModemManagerRuns, which warns. Only
       // the udev record below makes the difference.
       test.Process(kOtherPid, "ModemManager", false);
       const dev_t rdev = test.port.rdev();
       // The record's file is named after the device number, such as c136:5, so it has to use the
       // pseudo-terminal's own. The property stands on its second line, behind one that does not
       // matter here.
       Write(test.system.udev / "data" / std::string("c").append(DeviceNumber(rdev)),
             "E:ID_SERIAL=FTDI_FT232R\nE:ID_MM_DEVICE_IGNORE=1\n");
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Doctor, Shared, ::testing::ValuesIn(kShared),
                         [](const auto& info) { return std::string(info.param.name); });

// A port whose line calls fail (the library's EIO) fails the lines check,
// and the timer's answer with it.
TEST_F(DoctorTest, PortWhoseLineCallsFailFails) {
  machine_.Attach("ttyS0");
  doctor_.open_port = [](std::int32_t port) {
    // The port is opened first and the fault set afterwards, so the access check still passes and
    // the failure shows up in the line calls.
    const std::int32_t opened = cominit(port);
    virtualtimer::set_fault(port, virtualtimer::Fault::vanishing, 0);
    return opened;
  };
  const Outcome outcome = Doctor(1);
  EXPECT_EQ(outcome.status, 1);
  const std::vector<std::string> lines = Lines(outcome.out);
  // A failed lines check does not end the run; the timer is asked as well, and its line below
  // gives the cause the exchange met.
  ASSERT_EQ(Ids(lines), "device console adapter access lines answer") << outcome.out;
  EXPECT_EQ(lines[4],
            "✗ lines: the line calls fail on COM1: Input/output error — it has no modem lines (a "
            "pseudo-terminal, or a device that only passes data), or it went away: choose the "
            "port the timer's adapter is on");
  EXPECT_TRUE(
      lines[5].starts_with("✗ answer: no valid answer from the timer on COM1 — COM1 went "
                           "away during the exchange"))
      << lines[5];
}

TEST_F(DoctorTest, SlowLineCallsAreWarnedOf) {
  machine_.Attach("ttyS0");
  // A USB round trip of a millisecond for each call, on virtual time.
  virtualtimer::use_adapter({.latency = std::chrono::milliseconds(1)});
  const Outcome outcome = Doctor(1, true);
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  const nlohmann::json report = nlohmann::json::parse(outcome.out);
  const nlohmann::json& lines = report["checks"][4];
  EXPECT_EQ(lines["check"], "lines");
  EXPECT_EQ(lines["result"], "warning");
  // The figure is worked out from how much longer than its fixed waits the status read took, hence
  // a tolerance instead of an exact 1 ms.
  EXPECT_NEAR(lines["details"]["line_call_ms"].get<double>(), 1.0, 0.1);
  EXPECT_TRUE(Contains(lines["fix"].get<std::string>(),
                       "this port is slow to change its lines (the fixed waits alone are 4.75 s "
                       "and 10.67 s); exchanges work, only slower"))
      << lines;
}

// The setup takes no machine because it acts on the virtual timer itself; tries is how many
// exchanges doctor made before giving up.
struct AnswerCase {
  const char* name;
  int port;
  std::function<void()> setup;
  std::string fix;  // how the answer check's line ends
  int tries;
};

void PrintTo(const AnswerCase& row, std::ostream* os) {
  *os << row.name;
}

class NoAnswer : public DoctorTest, public ::testing::WithParamInterface<AnswerCase> {};

// Each cause the library names has its own advice; a computer too busy was
// tried again first, as every command does. The answer is timed by a clock
// whose reading leaves errno changed, as any library call may: the cause is
// still the failed call's.
TEST_P(NoAnswer, SaysWhatTheLibraryFound) {
  doctor_.clock = [] {
    // The time is taken before errno is changed, so that elapsed() cannot overwrite the planted
    // value. If doctor read errno only after asking the clock, it would find EAGAIN and give the
    // wrong cause.
    const std::chrono::nanoseconds now = virtualtimer::elapsed();
    errno = EAGAIN;
    return now;
  };
  // Makes the port's default node, ttyS0 for COM1 and ttyS1 for COM2, so the device check passes
  // and the run gets as far as the answer.
  machine_.Attach("ttyS" + std::to_string(GetParam().port - 1));
  GetParam().setup();
  const Outcome outcome = Doctor(GetParam().port, true);
  EXPECT_EQ(outcome.status, 1);
  const nlohmann::json report = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(report["answered"], false);
  const nlohmann::json& answer = report["checks"][5];
  EXPECT_EQ(answer["check"], "answer");
  EXPECT_EQ(answer["message"], "no valid answer from the timer on " + std::string("COM") +
                                   std::to_string(GetParam().port));
  // Only the beginning is compared, as the advice may go on after it.
  EXPECT_TRUE(answer["fix"].get<std::string>().starts_with(GetParam().fix)) << answer;
  EXPECT_EQ(answer["details"]["tries"], GetParam().tries);
  // Port 1 is looked at in all rows, also in the one that asks COM2, where the failed exchange
  // must not have touched the timer on COM1.
  const virtualtimer::Image held = virtualtimer::device_image(1);
  const virtualtimer::Image prepared = PreparedImage();
  // Compares just the four load bytes starting at LANVIK_OFS_LOADS, one for each load, not the
  // whole image.
  EXPECT_TRUE(std::equal(held.begin() + LANVIK_OFS_LOADS, held.begin() + LANVIK_OFS_LOADS + 4,
                         prepared.begin() + LANVIK_OFS_LOADS))
      << "no load was switched";
}

const AnswerCase kNoAnswers[] = {
    {"NothingAttached", 2, [] {},
     "the timer is not powered, not on this port, or the adapter does not bring out DTR, RTS and "
     "CTS",
     1},
    {"NoCts", 1, [] { virtualtimer::set_fault(1, virtualtimer::Fault::cts_stuck_high); },
     "COM1 does not carry CTS (every bit read 1): a USB CDC-ACM adapter", 1},
    {"Garbled", 1, [] { virtualtimer::set_fault(1, virtualtimer::Fault::wrong_marker); },
     "what came back was garbled", 1},
    {"ComputerTooBusy", 1,
     [] {
       // The stall hits each exchange, so the repeats fail too and the count reaches 3; the other
       // causes end after a single try.
       virtualtimer::stall_every_exchange(std::chrono::milliseconds(100),
                                          std::chrono::milliseconds(500));
     },
     "this computer was too busy: it held the exchange up longer than the timer waits, on each "
     "of 3 tries",
     3},
};

INSTANTIATE_TEST_SUITE_P(Doctor, NoAnswer, ::testing::ValuesIn(kNoAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace timerctl::testing
