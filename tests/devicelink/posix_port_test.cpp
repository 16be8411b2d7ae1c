// The real backend, on paths that cannot name a serial port here: port
// numbers that map to nothing, and pseudo-terminals.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "lanvik.h"
#include "lanvik/internal/line_posix.h"
#include "lanvik/internal/pacer_monotonic.h"

namespace lanvik {
namespace {

struct PathCase {
  const char* name;
  int number;
  std::set<std::string> present;
  std::optional<std::string> expected;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

class PortPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(PortPath, MapsComNumbers) {
  const PathCase& c = GetParam();
  auto exists = [&](const std::string& path) { return c.present.count(path) > 0; };
  EXPECT_EQ(port_path(c.number, exists), c.expected);
}

// Only names are worked out here, against a made-up set of existing files;
// nothing is opened.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PortPath,
    ::testing::Values(PathCase{"Com1IsTtyS0", 1, {}, "/dev/ttyS0"},
                      PathCase{"Com12IsTtyS11", 12, {}, "/dev/ttyS11"},
                      PathCase{"NamedComWins", 1, {"/dev/com1"}, "/dev/com1"},
                      PathCase{"OtherNamedComIgnored", 2, {"/dev/com1"}, "/dev/ttyS1"},
                      PathCase{"ZeroNamesNothing", 0, {"/dev/com0"}, std::nullopt},
                      PathCase{"NegativeNamesNothing", -3, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo-terminal stands in for a port: it opens like one, but has no
// modem lines, so nothing is ever driven.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    path_ = ::ptsname(master_);
  }
  void TearDown() override { ::close(master_); }

  // Whether the terminal refuses new opens, asked through a descriptor of
  // the test's own (root opens past the mode; others cannot ask).
  bool Exclusive() const {
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
      return errno == EBUSY;
    }
    int exclusive = 0;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    return exclusive != 0;
  }

  int master_ = -1;
  std::string path_;
  MonotonicPacer pacer_;
};

TEST_F(PseudoTerminal, OpensExclusively) {
  auto first = open_serial(path_, pacer_);
  ASSERT_NE(first, nullptr);
  errno = 0;
  EXPECT_EQ(open_serial(path_, pacer_), nullptr) << "a held port must not open twice";
  EXPECT_EQ(errno, EBUSY) << "in use, not missing or forbidden";
  first.reset();
  EXPECT_FALSE(Exclusive()) << "a released port is left open to every program";
  EXPECT_NE(open_serial(path_, pacer_), nullptr) << "a released port opens again";
}

// Another program that holds the port with TIOCEXCL, which root would open
// past: refused as held, and its mode left as it was.
TEST_F(PseudoTerminal, APortAnotherProgramHoldsExclusivelyIsTheirs) {
  const int theirs = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(theirs, 0);
  ASSERT_EQ(::ioctl(theirs, TIOCEXCL), 0);
  errno = 0;
  EXPECT_EQ(open_serial(path_, pacer_), nullptr);
  EXPECT_EQ(errno, EBUSY);
  int exclusive = 0;
  EXPECT_EQ(::ioctl(theirs, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);
  ::close(theirs);
}

TEST_F(PseudoTerminal, FailedModemQuerySamplesLow) {
  auto line = open_serial(path_, pacer_);
  ASSERT_NE(line, nullptr);
  line->clock(true);
  line->data(true);
  EXPECT_FALSE(line->sample());
}

TEST(PosixPort, MissingDeviceAndNonTerminalDoNotOpen) {
  MonotonicPacer pacer;
  EXPECT_EQ(open_serial("/dev/lanvik-no-such-port", pacer), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(open_serial("/dev/null", pacer), nullptr);
  EXPECT_NE(errno, EBUSY);
}

TEST(PosixPort, WaitsNeverEndEarly) {
  MonotonicPacer pacer;
  pacer.begin_operation();
  for (int i = 0; i < 20; ++i) {
    // Counted from before the change: the wait runs from the change itself.
    const auto start = Pacer::Clock::now();
    pacer.mark();
    pacer.wait(std::chrono::milliseconds(1));
    EXPECT_GE(Pacer::Clock::now() - start, std::chrono::milliseconds(1));
  }
  pacer.end_operation();
}

// Through the exported functions of the real library.
TEST(Exports, PortsThatCannotExistFailToOpen) {
  for (int port : {0, -3, 99}) {
    errno = 0;
    EXPECT_EQ(cominit(port), -1) << "port " << port;
    EXPECT_EQ(errno, ENOENT) << "port " << port << " is no port, not one in use";
    EXPECT_EQ(comclose(), -1) << "nothing is open after a failed cominit";
  }
  EXPECT_EQ(comclose(), -1);
}

}  // namespace
}  // namespace lanvik

namespace lanvik {
namespace {

// The system console, as the kernel names it: never opened.
TEST(Console, NamedByTheActiveListOrTheKernelCommandLine) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "console-tree";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "sys/class/tty/console");
  std::filesystem::create_directories(root / "proc");
  std::ofstream(root / "sys/class/tty/console/active") << "tty0 ttyS1\n";
  std::ofstream(root / "proc/cmdline") << "root=/dev/sda1 console=ttyUSB3,115200n8 quiet\n";
  for (const char* name : {"ttyS1", "tty0", "ttyUSB3", "console"}) {
    EXPECT_TRUE(console_reason(name, root / "sys", root / "proc")) << name;
  }
  for (const char* name : {"ttyS0", "ttyUSB0", "ttyS11"}) {
    EXPECT_FALSE(console_reason(name, root / "sys", root / "proc")) << name;
  }
  // Nothing to read says nothing.
  EXPECT_FALSE(console_reason("ttyS1", root / "none", root / "none"));
  std::filesystem::remove_all(root);
}

TEST(Console, KernelNameFollowsLinks) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "console-links";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::ofstream(root / "ttyUSB0");
  std::filesystem::create_symlink("ttyUSB0", root / "com1");
  EXPECT_EQ(kernel_name((root / "com1").string()), "ttyUSB0");
  EXPECT_EQ(kernel_name("/dev/lanvik-no-such-port"), "lanvik-no-such-port");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace lanvik
