#pragma once

// `tcomthread`: one exchange with the timer on a thread of its own. The
// window prepares everything on its own thread and hands the worker its
// request by value; the worker makes the one exchange call (a read, or a
// checked write, which stamps the clock) and signals once when its outcome
// is ready, and before each try after the first when the computer stalled
// the exchange. Nothing else crosses between the threads.

#include <QObject>
#include <cstdint>
#include <mutex>
#include <thread>

#include "exchange/port.h"
#include "lanvik.h"

enum class ExchangeMode : std::uint8_t { read = 0, write = 1 };

// What one exchange ended with. For a read `image` is what came in, valid or
// not, and `ok` says it was valid; for a write it is the image that was
// sent, with the clock it was stamped with, and `verdict` says whether the
// device, read back, holds it.
struct ExchangeOutcome {
  ExchangeMode mode = ExchangeMode::read;
  bool ok = false;
  TDeviceImage image{};
  exchange::Verdict verdict;
  // A read's: errno of the getall that failed (0 when ok), and its tries.
  int error = 0;
  int tries = 1;
};

// The thread is a standard one, joined when the worker goes: a thread
// checker sees that join, where it cannot see Qt's own wait for a QThread,
// and would report every touch of a deleted worker's remains.
class tcomthread final : public QObject {
  Q_OBJECT

 public:
  // A read of `port`, timed by `clock`; once started.
  tcomthread(const exchange::Port& port, exchange::Clock clock, QObject* parent);
  // A checked write of `image` to `port`, stamped and the read-back judged
  // by `clock`.
  tcomthread(const exchange::Port& port, const TDeviceImage& image, exchange::Clock clock,
             QObject* parent);
  // Waits for the library calls to return.
  ~tcomthread() override;

  // Set for a write, clear for a read.
  const bool WriteMode;

  // Runs the exchange; call it after connecting to `exchangeDone`.
  void Start();

  // The outcome; complete once `exchangeDone` has been emitted.
  ExchangeOutcome Outcome();

 signals:
  // The library calls have returned; queued to the receiver's thread.
  void exchangeDone();
  // Try `attempt` of exchange::kTries begins, the one before having
  // stalled; queued to the receiver's thread, the number its argument.
  void tryStarted(int attempt);

 private:
  void Run();

  const exchange::Port& port_;
  const TDeviceImage image_{};
  const exchange::Clock clock_;
  // The outcome crosses under a standard mutex, not as the signal's
  // argument: Qt copies an argument and hands it over under its own locks,
  // which a thread checker cannot see.
  std::mutex outcome_mutex_;
  ExchangeOutcome outcome_;
  std::jthread thread_;
};
