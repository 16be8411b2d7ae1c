#include "lanvik/internal/pacer_monotonic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>

namespace {

using lanvik::MonotonicPacer;
using lanvik::Pacer;
using lanvik::WaitClock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using TimePoint = Pacer::Clock::time_point;

// Time that moves only when the pacer looks at it (each look costs a little)
// and when it sleeps: a sleep ends by as much after its point as the row's
// lateness says, or even before it.
class FakeClock final : public WaitClock {
 public:
  using Lateness = std::function<nanoseconds(std::mt19937&)>;
  explicit FakeClock(Lateness lateness) : lateness_(std::move(lateness)) {}

  TimePoint now() override { return now_ += kLook; }
  void sleep_until(TimePoint point) override {
    now_ = std::max(now_, point + lateness_(random_));
    woke_ = now_;
  }

  void pass(nanoseconds time) { now_ += time; }
  TimePoint woke() const { return woke_; }

 private:
  static constexpr nanoseconds kLook{50};
  Lateness lateness_;
  std::mt19937 random_{27};
  TimePoint now_{};
  TimePoint woke_{};
};

nanoseconds uniform(std::mt19937& random, microseconds low, microseconds high) {
  return low + nanoseconds(random() % nanoseconds(high - low).count());
}

struct LatenessRow {
  std::string name;
  FakeClock::Lateness lateness;
  // Where the margin must settle: about the lowest quarter of the lateness.
  microseconds margin_low;
  microseconds margin_high;
  // The mean time a wait spends awake after its sleep.
  microseconds most_awake;
};

void PrintTo(const LatenessRow& row, std::ostream* out) {
  *out << row.name;
}

class MonotonicPacerRule : public testing::TestWithParam<LatenessRow> {};

TEST_P(MonotonicPacerRule, NoWaitIsShortAndLittleOfItIsAwake) {
  const LatenessRow& row = GetParam();
  auto owned = std::make_unique<FakeClock>(row.lateness);
  FakeClock& clock = *owned;
  MonotonicPacer pacer(std::move(owned));
  std::mt19937 random(22);

  constexpr int kWaits = 4000;
  nanoseconds awake{};
  int slept = 0;
  for (int i = 0; i < kWaits; ++i) {
    const milliseconds duration(i % 3 == 0 ? 2 : 4);
    pacer.mark();
    const TimePoint changed = clock.now();
    // The line calls between the change and the wait; now and then one takes
    // longer than the whole wait.
    clock.pass(i % 97 == 0 ? milliseconds(5) : uniform(random, microseconds(0), microseconds(20)));
    const TimePoint woke_before = clock.woke();
    pacer.wait(duration);
    const TimePoint done = clock.now();
    ASSERT_GE(done - changed, duration) << "wait " << i;
    if (clock.woke() != woke_before) {
      awake += done - clock.woke();
      ++slept;
    }
    ASSERT_GE(pacer.margin(), nanoseconds::zero());
    ASSERT_LE(pacer.margin(), microseconds(150));
  }
  EXPECT_GE(pacer.margin(), row.margin_low);
  EXPECT_LE(pacer.margin(), row.margin_high);
  ASSERT_GT(slept, kWaits / 2);
  EXPECT_LE(awake / slept, row.most_awake);
}

// Lateness as seen on an idle machine, beside other work, and never: the
// margin must follow the usual wake-up, not the rare one held up by others.
INSTANTIATE_TEST_SUITE_P(
    Lateness, MonotonicPacerRule,
    testing::Values(
        LatenessRow{"on_time", [](std::mt19937&) { return nanoseconds::zero(); }, microseconds(0),
                    microseconds(2), microseconds(1)},
        LatenessRow{"steady_60us", [](std::mt19937&) { return nanoseconds(microseconds(60)); },
                    microseconds(58), microseconds(62), microseconds(3)},
        LatenessRow{"spread_40_to_90us",
                    [](std::mt19937& r) { return uniform(r, microseconds(40), microseconds(90)); },
                    microseconds(45), microseconds(62), microseconds(6)},
        LatenessRow{"held_up_by_4ms_one_in_fifty",
                    [](std::mt19937& r) {
                      return r() % 50 == 0 ? nanoseconds(milliseconds(4))
                                           : uniform(r, microseconds(50), microseconds(70));
                    },
                    microseconds(50), microseconds(60), microseconds(4)},
        LatenessRow{"held_up_mostly",
                    [](std::mt19937& r) {
                      return r() % 10 < 7 ? uniform(r, microseconds(500), milliseconds(8))
                                          : uniform(r, microseconds(30), microseconds(40));
                    },
                    microseconds(30), microseconds(45), microseconds(5)},
        LatenessRow{"sometimes_early",
                    [](std::mt19937& r) {
                      return uniform(r, microseconds(0), microseconds(40)) - microseconds(20);
                    },
                    microseconds(0), microseconds(2), microseconds(10)}),
    [](const testing::TestParamInfo<LatenessRow>& info) { return info.param.name; });

}  // namespace
