// One call of the library at a time, from any number of threads: a call that
// comes while another runs, a comclose included, is refused with EBUSY and
// leaves the running one alone. Run under the thread checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "lanvik.h"
#include "support/device_image.h"
#include "virtualtimer/harness.h"

namespace virtualtimer {
namespace {

using namespace support::offsets;

class OneCallAtATime : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    ASSERT_EQ(cominit(1), 0);
  }
  void TearDown() override { reset(); }
};

TEST_F(OneCallAtATime, CallsAndComcloseFromAnotherThreadAreRefusedWhileOneRuns) {
  hold_exchanges();
  std::int32_t result = 1;
  TDeviceImage image{};
  std::thread worker([&] { result = getall(&image); });
  await_held_exchange();

  std::uint8_t b[4];
  errno = 0;
  EXPECT_EQ(gettime(&b[0], &b[1], &b[2], &b[3]), -1);
  EXPECT_EQ(errno, EBUSY);
  errno = 0;
  EXPECT_EQ(comclose(), -1);
  EXPECT_EQ(errno, EBUSY);
  errno = 0;
  EXPECT_EQ(cominit(2), -1);
  EXPECT_EQ(errno, EBUSY);

  release_exchanges();
  worker.join();
  EXPECT_EQ(result, 0) << "the running call went on unharmed";
  const Image read = support::ToHarnessImage(image);
  const Image device = device_image(1);
  EXPECT_TRUE(std::equal(read.begin() + kEvents, read.end(), device.begin() + kEvents));
  EXPECT_EQ(read[0], LANVIK_MARKER);
  EXPECT_EQ(comclose(), 0);
}

// Threads hammering the library and one closing and opening the port: each
// call either answers right, or is refused (EBUSY, EBADF while the port is
// closed); never a value no device sent, never a crash.
TEST_F(OneCallAtATime, RacingThreadsGetRightAnswersOrARefusal) {
  constexpr int kCalls = 300;
  std::atomic<int> wrong = 0;
  std::atomic<int> answered = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        std::uint8_t d = 0, h = 0, m = 0, s = 0;
        errno = 0;
        if (gettime(&d, &h, &m, &s) == 0) {
          ++answered;
          wrong += d < 1 || d > 7 || h > 23 || m > 59 || s > 59;
        } else {
          wrong += errno != EBUSY && errno != EBADF;
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kCalls; ++i) {
      errno = 0;
      if (comclose() != 0) {
        wrong += errno != EBUSY && errno != EBADF;
        continue;
      }
      while (cominit(1) != 0) {
        wrong += errno != EBUSY;
      }
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace virtualtimer
