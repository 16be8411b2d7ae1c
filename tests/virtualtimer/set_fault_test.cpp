// The four set operations against each way a read can go wrong, on virtual
// time, judged by the device's bytes: a reply built from a read that failed
// never reaches the device, setall's own image goes out only after a read
// that came back invalid (never after a stall), and each failure says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "friday_events.h"
#include "lanvik.h"
#include "support/device_image.h"
#include "virtualtimer/harness.h"

namespace virtualtimer {
namespace {

using std::chrono::milliseconds;

using namespace support::offsets;

// The device's clock as a second of the week.
int SecondOfWeek(const Image& image) {
  return ((image[kWeekday] - 1) * 24 + image[kHours]) * 3600 + image[kMinutes] * 60 +
         image[kSeconds];
}

struct SetOperation {
  const char* name;
  std::function<std::int32_t(const Image& written)> run;
  // The fields it writes, as offsets [from, to).
  std::size_t from;
  std::size_t to;
};

const SetOperation kOperations[] = {
    {"setall", [](const Image& written) { return setall(support::ToDeviceImage(written)); }, kLoads,
     kEndMark},
    {"setalarm", [](const Image& written) { return setalarm(written.data() + kEvents); }, kEvents,
     kEndMark},
    {"setstate",
     [](const Image& w) {
       return lanvik_setstate(w[kLoads], w[kLoads + 1], w[kLoads + 2], w[kLoads + 3]);
     },
     kLoads, kSeconds},
    {"settime",
     [](const Image& w) { return settime(w[kWeekday], w[kHours], w[kMinutes], w[kSeconds]); },
     kSeconds, kEvents},
};

struct ReadFault {
  const char* name;
  std::function<void()> inject;
  int error;
  // setall sends the caller's image after this read all the same.
  bool setall_sends;
};

// From the start of an exchange: the start sequence takes 10 ms, then each
// bit 8 ms.
constexpr milliseconds AtBit(int bit) {
  return milliseconds(10 + 8 * bit);
}

const ReadFault kFaults[] = {
    {"WrongMarker", [] { set_fault(1, Fault::wrong_marker); }, EILSEQ, true},
    {"WrongEndMark", [] { set_fault(1, Fault::wrong_endmark); }, EILSEQ, true},
    {"CtsStuckHigh", [] { set_fault(1, Fault::cts_stuck_high); }, EPROTO, true},
    {"NothingAttached", [] { set_fault(1, Fault::nothing_attached); }, ENXIO, false},
    {"StallBeforeTheHead", [] { stall_host(milliseconds(5), milliseconds(300)); }, ETIMEDOUT,
     false},
    {"StallInTheHead", [] { stall_host(AtBit(40), milliseconds(300)); }, ETIMEDOUT, false},
    {"StallAfterTheHead", [] { stall_host(AtBit(300), milliseconds(300)); }, ETIMEDOUT, false},
};

class SetAfterABadRead
    : public ::testing::TestWithParam<std::tuple<std::size_t /* operation */, ReadFault>> {
 protected:
  void SetUp() override {
    reset();
    // Loads 1 on, 2 off, 3 on, 4 on, on a Tuesday; events on Fridays.
    held = new_device_image(2, 12, 0, 0);
    held[kLoads + 0] = 1;
    held[kLoads + 2] = 1;
    held[kLoads + 3] = 1;
    fill_friday_events(held, 0);
    set_device_image(1, held);
    ASSERT_EQ(cominit(1), 0);

    written = new_device_image(5, 9, 30, 0);
    written[kLoads + 1] = 1;
    fill_friday_events(written, 3);
  }
  void TearDown() override { reset(); }

  Image held{};
  Image written{};
};

TEST_P(SetAfterABadRead, SendsNothingTheDeviceDidNotGive) {
  const SetOperation& operation = kOperations[std::get<0>(GetParam())];
  const ReadFault& fault = std::get<1>(GetParam());
  fault.inject();
  errno = 0;
  EXPECT_EQ(operation.run(written), -1);
  EXPECT_EQ(errno, fault.error);

  const Image device = device_image(1);
  const bool sends = operation.name == std::string("setall") && fault.setall_sends;
  for (std::size_t at = kLoads; at < kEndMark; ++at) {
    if (at >= kSeconds && at < kEvents) {
      continue;  // the clock, below
    }
    const bool written_here = sends && at >= operation.from && at < operation.to;
    EXPECT_EQ(device[at], written_here ? written[at] : held[at]) << "byte " << at;
  }
  if (sends) {
    EXPECT_EQ(SecondOfWeek(device) / 60, SecondOfWeek(written) / 60);
  } else {
    // Its own clock, run on by the exchange's time.
    const int ran = SecondOfWeek(device) - SecondOfWeek(held);
    EXPECT_GE(ran, 0);
    EXPECT_LE(ran, std::chrono::ceil<std::chrono::seconds>(elapsed()).count());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SetAfterABadRead,
                         ::testing::Combine(::testing::Range<std::size_t>(0,
                                                                          std::size(kOperations)),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                           return std::string(kOperations[std::get<0>(info.param)].name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A stall in the send: the library stops at once and says so; what had
// reached the device by then is all it holds.
TEST(SetStalledInTheSend, FailsWithETIMEDOUT) {
  for (const SetOperation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    reset();
    ASSERT_EQ(cominit(1), 0);
    Image written = new_device_image(5, 9, 30, 0);
    written[kLoads + 1] = 1;
    stall_host(milliseconds(LANVIK_GETALL_MS + 30), milliseconds(300));
    errno = 0;
    EXPECT_EQ(operation.run(written), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
  }
  reset();
}

}  // namespace
}  // namespace virtualtimer
