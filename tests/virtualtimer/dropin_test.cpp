// The drop-in library as a program sees it: linked as liblanvik.so.1, on
// real time, COM1's device prepared and inspected through the state file.
// Real waits, so this is the one slow test here (about 6 s).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "lanvik.h"
#include "virtualtimer/device_model.h"
#include "virtualtimer/state_file.h"

namespace virtualtimer {
namespace {

// The call again, three tries in all, while the library says the machine
// held this process up past the device's limit (ETIMEDOUT), as another
// build beside it may.
template <typename Call>
std::int32_t UnlessStalled(const Call& call) {
  std::int32_t result = -1;
  for (int tries = 0; tries < 3; ++tries) {
    errno = 0;
    result = call();
    if (result == 0 || errno != ETIMEDOUT) {
      break;
    }
  }
  return result;
}

TEST(DropIn, RunsOnTheStateFile) {
  const auto directory = std::filesystem::temp_directory_path() /
                         ("virtualtimer-dropin-" + std::to_string(::getpid()));
  std::filesystem::remove_all(directory);
  const auto file = directory / "state";
  // Read when the library first runs, so it has to be set before that.
  ::setenv(kStateFileVariable, file.c_str(), 1);

  SavedState prepared;
  Image image = DeviceModel::new_image(3, 14, 15, 16);
  image[1] = 1;
  image[4] = 1;
  prepared[0] = SavedDevice{image, std::nullopt};
  ASSERT_TRUE(write_state_file(file, prepared));

  std::uint8_t loads[4] = {};
  ASSERT_EQ(cominit(1), 0);
  EXPECT_EQ(UnlessStalled([&] { return getstate(&loads[0], &loads[1], &loads[2], &loads[3]); }), 0);
  EXPECT_EQ(std::vector<int>(loads, loads + 4), (std::vector<int>{1, 0, 0, 1}));

  EXPECT_EQ(cominit(5), -1);
  ASSERT_EQ(cominit(2), 0);
  EXPECT_EQ(getstate(&loads[0], &loads[1], &loads[2], &loads[3]), -1) << "nothing on COM2";

  ASSERT_EQ(cominit(1), 0);
  EXPECT_EQ(UnlessStalled([] { return lanvik_setstate(0, 1, 1, 0); }), 0);
  EXPECT_EQ(comclose(), 0);
  const auto saved = read_state_file(file);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->at(0));
  EXPECT_EQ(std::vector<int>(saved->at(0)->image.begin() + 1, saved->at(0)->image.begin() + 5),
            (std::vector<int>{0, 1, 1, 0}));
  EXPECT_TRUE(saved->at(0)->second_began);

  // Another program holding COM1, as it holds it: by its lock file.
  const int other = ::open(port_lock_path(file, 1).c_str(), O_RDWR);
  ASSERT_GE(other, 0) << "the lock beside the state file";
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "dropped at comclose";
  errno = 0;
  EXPECT_EQ(cominit(1), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(cominit(2), 0);
  ::close(other);
  EXPECT_EQ(cominit(1), 0);
  EXPECT_EQ(comclose(), 0);

  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace virtualtimer
