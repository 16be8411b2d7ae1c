#include "exchange_worker.h"

tcomthread::tcomthread(ExchangeMode mode, const TDeviceImage& image, QObject* parent)
    : QObject(parent), WriteMode(mode), outcome_{mode, false, image, std::nullopt, false} {}

tcomthread::~tcomthread() = default;

void tcomthread::Start() {
  thread_ = std::jthread([this] { Run(); });
}

ExchangeOutcome tcomthread::Outcome() {
  std::lock_guard lock(outcome_mutex_);
  return outcome_;
}

void tcomthread::Run() {
  {
    std::lock_guard lock(outcome_mutex_);
    if (outcome_.mode == ExchangeMode::write) {
      outcome_.ok = setall(outcome_.image) == 0;
      if (outcome_.ok) {
        TDeviceImage& held = outcome_.readBack.emplace();
        outcome_.readBackValid = getall(&held) == 0;
      }
    } else {
      outcome_.ok = getall(&outcome_.image) == 0;
    }
  }
  emit exchangeDone();
}
