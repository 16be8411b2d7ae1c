// The ten exports behind each adapter model, on virtual time: every
// operation leaves the device holding what was sent and the caller holding
// what the device sent, with no wait short; a status older than the library
// allows for fails visibly. Then the margin: the oldest status and the
// slowest calls at which each operation still holds, found and printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "friday_events.h"
#include "lanvik.h"
#include "lanvik/internal/status_age.h"
#include "support/device_image.h"
#include "virtualtimer/harness.h"
#include "virtualtimer/host_stall.h"

namespace virtualtimer {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

using namespace support::offsets;

// Events on Fridays, the device's clock on a Tuesday: nothing fires.
Image Prepared(int weekday, int seed) {
  Image image = new_device_image(weekday, 12, 0, 0);
  image[kLoads + 0] = static_cast<std::uint8_t>(seed % 2);
  image[kLoads + 1] = 1;
  image[kLoads + 2] = static_cast<std::uint8_t>(seed);
  fill_friday_events(image, seed);
  return image;
}

int SecondOfWeek(const Image& image) {
  return ((image[kWeekday] - 1) * 24 + image[kHours]) * 3600 + image[kMinutes] * 60 +
         image[kSeconds];
}

// What one operation did: its result, and whether the device and the caller
// hold what they should.
struct Outcome {
  std::int32_t result = -1;
  bool host_holds = false;
  bool device_holds = false;
  bool no_wait_short = false;
  nanoseconds took{};
  int error = 0;  // errno after -1
  bool device_unchanged = false;

  bool holds() const { return result == 0 && host_holds && device_holds && no_wait_short; }
};

struct Operation {
  const char* name;
  // Runs the operation on the device holding `held`; fills in the result,
  // whether the caller got the device's fields, and what the device should
  // hold now (its clock as the one it should run on from).
  std::function<Image(const Image& held, const Image& sent, Outcome& outcome)> run;
};

bool Same(const Image& a, const Image& b, std::size_t from, std::size_t to) {
  return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}

Image WithHead(Image image, const Image& head) {
  std::copy(head.begin() + kLoads, head.begin() + kEvents, image.begin() + kLoads);
  return image;
}

const Operation kOperations[] = {
    {"getall",
     [](const Image& held, const Image&, Outcome& o) {
       TDeviceImage read{};
       o.result = getall(&read);
       o.host_holds = support::ToHarnessImage(read) == held;
       return held;
     }},
    {"getalarm",
     [](const Image& held, const Image&, Outcome& o) {
       std::uint8_t table[LANVIK_TABLE_SIZE] = {};
       o.result = getalarm(table);
       o.host_holds = std::memcmp(table, held.data() + kEvents, sizeof table) == 0;
       return held;
     }},
    {"getstate",
     [](const Image& held, const Image&, Outcome& o) {
       std::uint8_t l[4] = {};
       o.result = getstate(&l[0], &l[1], &l[2], &l[3]);
       o.host_holds = std::equal(l, l + 4, held.begin() + kLoads);
       return held;
     }},
    {"gettime",
     [](const Image& held, const Image&, Outcome& o) {
       std::uint8_t t[4] = {};
       o.result = gettime(&t[0], &t[1], &t[2], &t[3]);
       o.host_holds = t[0] == held[kWeekday] && t[1] == held[kHours] && t[2] == held[kMinutes] &&
                      t[3] == held[kSeconds];
       return held;
     }},
    {"setall",
     [](const Image& held, const Image& sent, Outcome& o) {
       o.result = setall(support::ToDeviceImage(sent));
       o.host_holds = true;
       Image expected = WithHead(held, sent);
       std::copy(sent.begin() + kEvents, sent.begin() + kEndMark, expected.begin() + kEvents);
       return expected;
     }},
    {"setalarm",
     [](const Image& held, const Image& sent, Outcome& o) {
       o.result = setalarm(sent.data() + kEvents);
       o.host_holds = true;
       Image expected = held;
       std::copy(sent.begin() + kEvents, sent.begin() + kEndMark, expected.begin() + kEvents);
       return expected;
     }},
    {"setstate",
     [](const Image& held, const Image& sent, Outcome& o) {
       o.result =
           lanvik_setstate(sent[kLoads], sent[kLoads + 1], sent[kLoads + 2], sent[kLoads + 3]);
       o.host_holds = true;
       Image expected = held;
       std::copy(sent.begin() + kLoads, sent.begin() + kSeconds, expected.begin() + kLoads);
       return expected;
     }},
    {"settime",
     [](const Image& held, const Image& sent, Outcome& o) {
       o.result = settime(sent[kWeekday], sent[kHours], sent[kMinutes], sent[kSeconds]);
       o.host_holds = true;
       Image expected = held;
       std::copy(sent.begin() + kSeconds, sent.begin() + kEvents, expected.begin() + kSeconds);
       return expected;
     }},
};

// One operation on a fresh device behind an adapter of `timing`.
Outcome RunOn(const Operation& operation, const AdapterTiming& timing) {
  reset();
  const Image held = Prepared(2, 7);
  const Image sent = Prepared(3, 2);
  set_device_image(1, held);
  use_adapter(timing);
  Outcome outcome;
  if (cominit(1) != 0) {
    return outcome;
  }
  errno = 0;
  const Image expected = operation.run(held, sent, outcome);
  outcome.error = errno;
  outcome.took = elapsed();
  const Image device = device_image(1);
  // The clock runs on from where the operation left it: no further than the
  // exchange's own time.
  const int ran = SecondOfWeek(device) - SecondOfWeek(expected);
  outcome.device_holds = Same(device, expected, 0, kSeconds) &&
                         Same(device, expected, kEvents, LANVIK_IMAGE_SIZE) && ran >= 0 &&
                         ran <= std::chrono::ceil<std::chrono::seconds>(outcome.took).count();
  outcome.no_wait_short = !timing_violated();
  outcome.device_unchanged =
      Same(device, held, 0, kSeconds) && Same(device, held, kEvents, LANVIK_IMAGE_SIZE);
  comclose();
  return outcome;
}

struct Model {
  const char* name;
  const char* form;
  friend void PrintTo(const Model& model, std::ostream* os) { *os << model.form; }
};

const Model kModels[] = {
    {"Direct", "direct"},       {"Request", "request"},
    {"Interrupt", "interrupt"}, {"Polling", "polling"},
    {"Packets", "packets"},     {"Custom", "latency=1.5ms,stale=3ms,jitter=0.5ms"},
};

class AdapterModels
    : public ::testing::TestWithParam<std::tuple<Model, std::size_t /* operation */>> {
 protected:
  void TearDown() override { reset(); }
};

TEST_P(AdapterModels, OperationHoldsWithNoWaitShort) {
  const auto& [model, index] = GetParam();
  const std::optional<AdapterTiming> timing = parse_adapter(model.form);
  ASSERT_TRUE(timing) << model.form;
  const Outcome outcome = RunOn(kOperations[index], *timing);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.host_holds) << "the caller did not get what the device sent";
  EXPECT_TRUE(outcome.device_holds) << "the device does not hold what was sent";
  EXPECT_TRUE(outcome.no_wait_short) << violations().size() << " waits too short";
}

INSTANTIATE_TEST_SUITE_P(Table, AdapterModels,
                         ::testing::Combine(::testing::ValuesIn(kModels),
                                            ::testing::Range<std::size_t>(0,
                                                                          std::size(kOperations))),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  kOperations[std::get<1>(info.param)].name;
                         });

// Status of any age the library learns to hold for, fixed or from periodic
// reports: every operation holds, whatever phase the reports fall in (each
// opening of a port draws its own).
TEST(AdapterStaleness, EveryOperationHoldsUpToFortyMillisecondsOld) {
  std::vector<AdapterTiming> timings;
  for (int stale : {0, 1, 2, 3, 5, 6, 8, 13, 21, 34, 40}) {
    timings.push_back({.latency = milliseconds(1), .stale = milliseconds(stale)});
  }
  for (int period : {2, 4, 8, 12, 16, 24, 32}) {
    for (int opening = 0; opening < 3; ++opening) {
      timings.push_back({.latency = milliseconds(1),
                         .jitter = microseconds(500),
                         .stale = milliseconds(1),
                         .poll = milliseconds(period)});
    }
  }
  for (const AdapterTiming& timing : timings) {
    for (const Operation& operation : kOperations) {
      SCOPED_TRACE(format_adapter(timing) + " " + operation.name);
      const Outcome outcome = RunOn(operation, timing);
      EXPECT_TRUE(outcome.holds()) << "result " << outcome.result << " errno " << errno;
    }
  }
  reset();
}

// Past what the library can hold the clock for, the marker does not come:
// every operation fails and says so, and a set operation other than setall
// sends nothing. Nothing passes silently.
TEST(AdapterPastTheMargin, StatusTooOldFailsEveryOperation) {
  const AdapterTiming timing{.latency = milliseconds(1),
                             .stale = lanvik::StatusAge::kLongestHold + milliseconds(1)};
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    errno = 0;
    const Outcome outcome = RunOn(operation, timing);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_TRUE(outcome.error == EILSEQ || outcome.error == ENXIO) << outcome.error;
    if (std::string_view(operation.name).starts_with("get")) {
      EXPECT_FALSE(outcome.host_holds);
    }
  }
  reset();
}

// A port that carries no CTS (a USB CDC-ACM adapter) reads all ones: every
// operation fails with EPROTO, and none but setall sends.
TEST(AdapterWithoutCts, EveryOperationFailsWithEPROTO) {
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    const Outcome outcome = RunOn(operation, *parse_adapter("acm"));
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.error, EPROTO);
    if (operation.name != std::string_view("setall")) {
      EXPECT_EQ(outcome.device_unchanged, true);
    }
  }
  reset();
}

// The largest figure in [low, high] at which `holds` holds, to `step`, when
// it holds at `low`; `low` less a step when it does not.
nanoseconds Largest(nanoseconds low, nanoseconds high, nanoseconds step,
                    const std::function<bool(nanoseconds)>& holds) {
  if (!holds(low)) {
    return low - step;
  }
  while (high - low > step) {
    const nanoseconds middle = low + (high - low) / 2;
    (holds(middle) ? low : high) = middle;
  }
  return holds(high) ? high : low;
}

std::string Ms(nanoseconds value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                std::chrono::duration<double, std::milli>(value).count());
  return text;
}

// Each operation's margin, printed as a table: the oldest status (with 1 ms
// calls) and the slowest calls (status asked of the adapter, and status from
// its reports 16 ms old) at which it still holds. The device gives an
// exchange up after 100 ms without a clock edge, which bounds both.
TEST(AdapterMargin, FoundForEachOperation) {
  const nanoseconds step = microseconds(50);
  std::printf(
      "| operation | oldest status ms | slowest calls ms (status asked) | slowest calls ms "
      "(status 16 ms old) |\n|---|---:|---:|---:|\n");
  for (const Operation& operation : kOperations) {
    const nanoseconds stale = Largest(nanoseconds(0), milliseconds(100), step, [&](nanoseconds s) {
      return RunOn(operation, {.latency = milliseconds(1), .stale = s}).holds();
    });
    const nanoseconds asked = Largest(nanoseconds(0), milliseconds(100), step, [&](nanoseconds l) {
      return RunOn(operation, {.latency = l}).holds();
    });
    const nanoseconds reported =
        Largest(microseconds(200), milliseconds(100), step, [&](nanoseconds l) {
          return RunOn(operation, {.latency = l, .stale = milliseconds(16)}).holds();
        });
    std::printf("| %s | %s | %s | %s |\n", operation.name, Ms(stale).c_str(), Ms(asked).c_str(),
                Ms(reported).c_str());
    // What the library allows for: a status 40 ms old, and calls of at least
    // 20 ms, twenty times what an adapter takes.
    EXPECT_GE(stale, milliseconds(40)) << operation.name;
    EXPECT_GE(asked, milliseconds(30)) << operation.name;
    EXPECT_GE(reported, milliseconds(20)) << operation.name;
  }
  reset();
}

TEST(AdapterForm, NamesAndCustomForm) {
  EXPECT_EQ(parse_adapter("direct"), AdapterTiming{});
  const std::optional<AdapterTiming> custom = parse_adapter("latency=1.5ms,stale=3ms,jitter=0.5ms");
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->latency, microseconds(1500));
  EXPECT_EQ(custom->stale, milliseconds(3));
  EXPECT_EQ(custom->jitter, microseconds(500));
  EXPECT_EQ(custom->poll, nanoseconds(0));
  EXPECT_FALSE(custom->status_requested());
  EXPECT_EQ(parse_adapter("poll=250us,latency=0"), (AdapterTiming{.poll = microseconds(250)}));
  EXPECT_EQ(parse_adapter(format_adapter(*parse_adapter("interrupt"))), parse_adapter("interrupt"));
  EXPECT_TRUE(parse_adapter("request")->status_requested());
  EXPECT_TRUE(parse_adapter("acm")->cts_always_high);
  EXPECT_FALSE(parse_adapter("acm")->status_requested());
  EXPECT_EQ(parse_adapter("packets")->poll, milliseconds(16));
  for (const char* wrong : {"", "usb", "latency=1", "latency=1s", "latency=-1ms",
                            "stale=3ms,stale=1ms", "latency=1ms,", "speed=1ms", "latency=1e9ms"}) {
    EXPECT_FALSE(parse_adapter(wrong)) << wrong;
  }
}

TEST(HostStallForm, AfterAndPause) {
  EXPECT_EQ(parse_stall("100ms,400ms"), (HostStall{milliseconds(100), milliseconds(400)}));
  EXPECT_EQ(parse_stall("0,1.5ms"), (HostStall{nanoseconds(0), microseconds(1500)}));
  for (const char* wrong : {"", "100ms", "100ms,", ",400ms", "1s,400ms", "100ms;400ms"}) {
    EXPECT_FALSE(parse_stall(wrong)) << wrong;
  }
}

}  // namespace
}  // namespace virtualtimer
