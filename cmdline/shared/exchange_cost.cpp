/*
 * Measures what an exchange costs by running the library's own code on a line that does nothing.
 * The backend supplies a pacer and a line that count into one shared ExchangeCost, and CostOf
 * returns that count for a single exchange.
 */
#include "shared/exchange_cost.h"

#include <memory>

#include "lanvik.h"
#include "lanvik/internal/protocol.h"

namespace timerctl::shared {
namespace {

class CountingPacer final : public lanvik::Pacer {
 public:
  Clock::time_point now() override { return {}; }
  void mark() override {}
  // Adds the wait up instead of sleeping, so a measurement takes none of the exchange's waiting
  // time.
  void wait(std::chrono::milliseconds duration) override { cost.waits += duration; }

  ExchangeCost cost;
};

class CountingLine final : public lanvik::Line {
 public:
  CountingLine(lanvik::Pacer& pacer, ExchangeCost& cost) : Line(pacer), cost_(cost) {}

 protected:
  void set_clock(bool) override { ++cost_.calls; }
  void set_data(bool) override { ++cost_.calls; }
  bool read_input() override {
    ++cost_.calls;
    return false;
  }

 private:
  // Refers to the pacer's own count, so waits and line calls end up together.
  ExchangeCost& cost_;
};

class CountingBackend final : public lanvik::Backend {
 public:
  lanvik::Pacer& pacer() override { return pacer_; }
  std::unique_ptr<lanvik::Line> open(int) override {
    return std::make_unique<CountingLine>(pacer_, pacer_.cost);
  }

  CountingPacer pacer_;
};

template <typename Exchange>
ExchangeCost CostOf(Exchange exchange) {
  // Declared before the link, which uses it, so it is destroyed after it.
  CountingBackend backend;
  lanvik::Link link(backend);
  link.cominit(1);
  // Opening the line may already have counted something; clearing in place leaves the line's
  // reference valid.
  backend.pacer_.cost = {};
  exchange(link);
  return backend.pacer_.cost;
}

}  // namespace

ExchangeCost GetAllCost() {
  return CostOf([](lanvik::Link& link) {
    TDeviceImage image{};
    link.getall(&image);
  });
}

ExchangeCost SetAllCost() {
  return CostOf([](lanvik::Link& link) { link.setall(TDeviceImage{}); });
}

ExchangeCost GetStateCost() {
  return CostOf([](lanvik::Link& link) {
    std::uint8_t b[4];
    link.getstate(&b[0], &b[1], &b[2], &b[3]);
  });
}

ExchangeCost SetStateCost() {
  return CostOf([](lanvik::Link& link) { link.setstate(0, 0, 0, 0); });
}

ExchangeCost GetTimeCost() {
  return CostOf([](lanvik::Link& link) {
    std::uint8_t b[4];
    link.gettime(&b[0], &b[1], &b[2], &b[3]);
  });
}

ExchangeCost SetTimeCost() {
  return CostOf([](lanvik::Link& link) { link.settime(1, 0, 0, 0); });
}

}  // namespace timerctl::shared
