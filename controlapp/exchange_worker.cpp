/*
 * Runs one port call on its own thread and keeps the result for the receiver. Start launches Run,
 * which fills the outcome under the mutex and then signals. Outcome returns a copy.
 */
#include "exchange_worker.h"

#include <utility>

tcomthread::tcomthread(const exchange::Port& port, exchange::Clock clock, QObject* parent)
    : QObject(parent), WriteMode(false), port_(port), clock_(std::move(clock)) {}

tcomthread::tcomthread(const exchange::Port& port, const TDeviceImage& image, exchange::Clock clock,
                       QObject* parent)
    : QObject(parent), WriteMode(true), port_(port), image_(image), clock_(std::move(clock)) {}

// thread_ is declared last, so it is destroyed and joined first, while the members Run uses still
// exist.
tcomthread::~tcomthread() = default;

void tcomthread::Start() {
  thread_ = std::jthread([this] { Run(); });
}

ExchangeOutcome tcomthread::Outcome() {
  std::lock_guard lock(outcome_mutex_);
  return outcome_;
}

void tcomthread::Run() {
  const exchange::TryNote note = [this](int attempt) { emit tryStarted(attempt); };
  {
    // Held for the whole exchange, so an early Outcome call blocks until the result is complete.
    std::lock_guard lock(outcome_mutex_);
    outcome_.mode = WriteMode ? ExchangeMode::write : ExchangeMode::read;
    if (WriteMode) {
      const exchange::Written written = port_.WriteChecked(image_, clock_, true, note);
      outcome_.image = written.image;
      outcome_.verdict = written.verdict;
      outcome_.ok = written.verdict.done();
    } else {
      const exchange::Reading reading = port_.ReadAll(clock_, note);
      outcome_.image = reading.image;
      outcome_.ok = reading.valid;
      outcome_.error = reading.error;
      outcome_.tries = reading.tries;
    }
  }
  // Emitted after the lock is released, so the receiver's Outcome call need not wait.
  emit exchangeDone();
}
