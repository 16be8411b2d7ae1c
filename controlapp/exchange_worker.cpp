#include "exchange_worker.h"

#include <utility>

tcomthread::tcomthread(const exchange::Port& port, QObject* parent)
    : QObject(parent), WriteMode(ExchangeMode::read), port_(port) {}

tcomthread::tcomthread(const exchange::Port& port, const exchange::StampedImage& write,
                       exchange::Clock clock, QObject* parent)
    : QObject(parent),
      WriteMode(ExchangeMode::write),
      port_(port),
      write_(write),
      clock_(std::move(clock)) {}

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
    outcome_.mode = WriteMode;
    if (WriteMode == ExchangeMode::write) {
      outcome_.image = write_.image;
      outcome_.verdict = exchange::write_checked(port_, write_, clock_, true);
      outcome_.ok = outcome_.verdict.done();
    } else {
      const exchange::Reading reading = exchange::read_all(port_);
      outcome_.image = reading.image;
      outcome_.ok = reading.valid;
    }
  }
  emit exchangeDone();
}
