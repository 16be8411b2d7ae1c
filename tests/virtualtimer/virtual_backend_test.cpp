// The virtual ports under the real protocol engine: exclusive opening,
// stretched waits, and the devices kept in the state file across restarts.
#include "virtualtimer/virtual_backend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include <unistd.h>

#include "lanvik/internal/protocol.h"
#include "support/device_image.h"
#include "virtualtimer/pacer_virtual.h"

namespace virtualtimer {
namespace {

using std::chrono::milliseconds;

using namespace support::offsets;

// Some day in December 2025.
const VirtualBackend::WallTime kWallStart =
    std::chrono::system_clock::from_time_t(1'765'000'000) + milliseconds(250);

TEST(VirtualPorts, OpenOnceAtATime) {
  VirtualPacer pacer;
  VirtualBackend backend(pacer, kWallStart);
  auto first = backend.open(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(backend.open(1), nullptr);
  EXPECT_NE(backend.open(2), nullptr);
  first.reset();
  EXPECT_NE(backend.open(1), nullptr);
}

// Waits are minimums; a platform stretches each by a little, at random.
class StretchingPacer final : public lanvik::Pacer {
 public:
  Clock::time_point now() override { return inner_.now(); }
  void mark() override { inner_.mark(); }
  void wait(milliseconds duration) override {
    inner_.wait(duration + milliseconds(std::uniform_int_distribution<int>(0, 20)(random_)));
  }

 private:
  VirtualPacer inner_;
  std::mt19937 random_{12345};
};

TEST(VirtualPorts, StretchedWaitsAreNoViolation) {
  StretchingPacer pacer;
  VirtualBackend backend(pacer, kWallStart);
  lanvik::Link link(backend);
  ASSERT_EQ(link.cominit(1), 0);

  Image written = DeviceModel::new_image(3, 4, 5, 6);
  for (std::size_t i = kEvents; i < kEndMark; ++i) {
    written[i] = static_cast<std::uint8_t>(i);
  }
  written[kLoads + 2] = 1;
  ASSERT_EQ(link.setall(support::ToDeviceImage(written)), 0);
  TDeviceImage read{};
  ASSERT_EQ(link.getall(&read), 0);

  EXPECT_TRUE(backend.violations(1).empty());
  EXPECT_EQ(0, std::memcmp(read.events, written.data() + kEvents, LANVIK_TABLE_SIZE));
  EXPECT_EQ(read.loads[2], 1);
}

// A library load over the state file `file`, at wall time `wall`.
struct LibraryLoad {
  LibraryLoad(const std::filesystem::path& file, VirtualBackend::WallTime wall)
      : backend(pacer, wall), link(backend) {
    backend.use_state_file(file);
  }
  VirtualBackend::WallTime wall_now() {
    return kWallStart + std::chrono::duration_cast<VirtualBackend::WallTime::duration>(
                            pacer.now().time_since_epoch());
  }

  VirtualPacer pacer;
  VirtualBackend backend;
  lanvik::Link link;
};

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory = std::filesystem::temp_directory_path() /
                ("virtualtimer-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::remove_all(directory);
    file = directory / "cache" / "state";
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::filesystem::path directory;
  std::filesystem::path file;
};

TEST_F(StateFile, DeviceRunsOnThroughARestart) {
  Image written = DeviceModel::new_image(1, 7, 59, 0);
  const std::uint8_t load3_on_monday_8am[4] = {2 << 6 | 1 << 5 | 1, 8, 0, 0};
  std::copy(std::begin(load3_on_monday_8am), std::end(load3_on_monday_8am),
            written.begin() + kEvents);

  LibraryLoad before(file, kWallStart);
  ASSERT_EQ(before.link.cominit(1), 0);
  before.link.setall(support::ToDeviceImage(written));
  ASSERT_TRUE(read_state_file(file));
  EXPECT_EQ(read_state_file(file)->at(0)->image, before.backend.device_image(1));

  // Two hours with the program closed: the device lives on as if it had
  // never been left.
  before.pacer.advance(std::chrono::hours(2));
  const Image lived_through = before.backend.device_image(1);
  ASSERT_EQ(before.link.comclose(), 0) << "the program ends";
  LibraryLoad after(file, before.wall_now());
  EXPECT_EQ(after.backend.device_image(1), lived_through);
  EXPECT_EQ(lived_through[kLoads + 2], 1) << "the event fired while away";

  TDeviceImage read{};
  ASSERT_EQ(after.link.cominit(1), 0);
  EXPECT_EQ(after.link.getall(&read), 0);
  EXPECT_EQ(0, std::memcmp(read.events, written.data() + kEvents, LANVIK_TABLE_SIZE));
}

TEST_F(StateFile, WrittenOnlyWhenADeviceChanged) {
  LibraryLoad run(file, kWallStart);
  ASSERT_EQ(run.link.cominit(1), 0);
  TDeviceImage read{};
  ASSERT_EQ(run.link.getall(&read), 0);
  EXPECT_FALSE(std::filesystem::exists(file));

  ASSERT_EQ(run.link.setstate(1, 1, 0, 1), 0);
  const auto saved = read_state_file(file);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->at(0));
  EXPECT_EQ(saved->at(0)->image[kLoads + 3], 1);
  EXPECT_FALSE(saved->at(1)) << "nothing is attached to COM2";
  // Only the file itself, and the port's lock beside it: the temporary was
  // renamed over it.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"state", "state.com1.lock"}));
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A file that cannot be read may hold a table someone wants back: it is
// never written over, and no port opens on it (a fresh device there would
// look like the timer lost its memory) until it is mended or removed.
TEST_F(StateFile, UnreadableFileIsLeftAndNoPortOpens) {
  std::filesystem::create_directories(file.parent_path());
  const char kDamaged[] = "lanvik-virtualtimer-state 1\ncom1 f5ff\n\0\xff";
  const std::string damaged(kDamaged, sizeof kDamaged - 1);
  std::ofstream(file, std::ios::binary) << damaged;

  LibraryLoad run(file, kWallStart);
  ::testing::internal::CaptureStderr();
  errno = 0;
  EXPECT_EQ(run.link.cominit(1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(run.link.cominit(2), -1) << "nothing attached there is kept in the file too";
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the state file " + file.string() + " is damaged; it is left as it is"),
            std::string::npos)
      << said;
  run.backend.set_device_image(1, DeviceModel::new_image(1, 2, 3, 4));
  EXPECT_EQ(Contents(file), damaged);

  // Mended by hand: read at the next open, written from then on.
  SavedState mended;
  mended[0] = SavedDevice{DeviceModel::new_image(5, 6, 7, 8), std::nullopt};
  ASSERT_TRUE(write_state_file(file, mended));
  ASSERT_EQ(run.link.cominit(1), 0);
  EXPECT_EQ(run.backend.device_image(1)[kWeekday], 5);
  EXPECT_EQ(run.link.setstate(0, 1, 0, 0), 0);
  EXPECT_EQ(read_state_file(file)->at(0)->image[kLoads + 1], 1);
}

TEST_F(StateFile, RemovedUnreadableFileGivesANewDevice) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "not a state file";
  LibraryLoad run(file, kWallStart);
  EXPECT_EQ(run.link.cominit(1), -1);
  std::filesystem::remove(file);
  ASSERT_EQ(run.link.cominit(1), 0);
  EXPECT_EQ(run.link.setstate(0, 1, 0, 0), 0);
  EXPECT_TRUE(read_state_file(file)) << "the next change writes a good file";
}

// Two library loads on one file are two programs: a port one holds does not
// open in the other (EBUSY, as a real port held elsewhere), until it is
// closed.
TEST_F(StateFile, PortIsHeldAcrossProcesses) {
  LibraryLoad window(file, kWallStart);
  LibraryLoad script(file, kWallStart);
  ASSERT_EQ(window.link.cominit(1), 0);
  errno = 0;
  EXPECT_EQ(script.link.cominit(1), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(script.link.cominit(2), 0) << "each port is held on its own";
  ASSERT_EQ(window.link.comclose(), 0);
  EXPECT_EQ(script.link.cominit(1), 0);
  errno = 0;
  EXPECT_EQ(window.link.cominit(1), -1);
  EXPECT_EQ(errno, EBUSY);
}

TEST_F(StateFile, UnwritablePlaceOnlyLosesTheState) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "plain") << "a file, not a folder";
  LibraryLoad run(directory / "plain" / "state", kWallStart);
  ASSERT_EQ(run.link.cominit(1), 0);
  EXPECT_EQ(run.link.setstate(1, 0, 0, 0), 0);
  EXPECT_EQ(run.backend.device_image(1)[kLoads], 1);
}

TEST_F(StateFile, ChangeBySomeoneElseIsPickedUpBetweenExchanges) {
  LibraryLoad run(file, kWallStart);
  ASSERT_EQ(run.link.cominit(1), 0);
  TDeviceImage read{};
  ASSERT_EQ(run.link.getall(&read), 0);

  SavedState prepared;
  Image image = DeviceModel::new_image(5, 1, 2, 3);
  image[kLoads + 1] = 1;
  prepared[0] = SavedDevice{image, std::nullopt};
  prepared[2] = SavedDevice{DeviceModel::new_image(6, 0, 0, 0), std::nullopt};
  ASSERT_TRUE(write_state_file(file, prepared));
  // Read again only between exchanges: the one before has to be over.
  run.pacer.advance(milliseconds(200));

  ASSERT_EQ(run.link.getall(&read), 0);
  EXPECT_EQ(support::ToHarnessImage(read), image);
  ASSERT_EQ(run.link.cominit(3), 0) << "a device the file attaches to COM3";
  EXPECT_EQ(run.link.getall(&read), 0);
}

}  // namespace
}  // namespace virtualtimer
