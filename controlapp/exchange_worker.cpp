#include "exchange_worker.h"

tcomthread::tcomthread(ExchangeMode mode, const TDeviceImage& image, QObject* parent)
    : QThread(parent), WriteMode(mode), outcome_{mode, false, image} {}

tcomthread::~tcomthread() {
  // Orders this object's end after the worker's last touch of it, for the
  // thread checker as for the machine.
  std::lock_guard lock(outcome_mutex_);
}

ExchangeOutcome tcomthread::Outcome() {
  std::lock_guard lock(outcome_mutex_);
  return outcome_;
}

void tcomthread::run() {
  // Held to the end: signalling reads this object too.
  std::lock_guard lock(outcome_mutex_);
  if (outcome_.mode == ExchangeMode::Write) {
    outcome_.ok = setall(outcome_.image) == 0;
  } else {
    outcome_.ok = getall(&outcome_.image) == 0;
  }
  emit exchangeDone();
}
