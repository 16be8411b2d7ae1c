#pragma once

// `tcomthread`: one exchange with the timer on a thread of its own. The
// window prepares everything on its own thread and hands the worker its
// request by value; the worker makes the one library call and signals once
// when its outcome is ready. Nothing else crosses between the threads.

#include <QThread>
#include <cstdint>
#include <mutex>

#include "lanvik.h"

enum class ExchangeMode : std::uint8_t { Read = 0, Write = 1 };

// What one exchange ended with. For a read `image` is what came in, valid or
// not; for a write it is the image that was sent.
struct ExchangeOutcome {
  ExchangeMode mode = ExchangeMode::Read;
  bool ok = false;
  TDeviceImage image{};
};

class tcomthread final : public QThread {
  Q_OBJECT

 public:
  // Once started, a read calls getall, a write sends `image` with setall.
  // Started by the caller after it connected to `exchangeDone`.
  tcomthread(ExchangeMode mode, const TDeviceImage& image, QObject* parent);
  // Only once the thread has finished.
  ~tcomthread() override;

  const ExchangeMode WriteMode;

  // The outcome; complete once `exchangeDone` has been emitted.
  ExchangeOutcome Outcome();

 signals:
  // The library call has returned; queued to the receiver's thread.
  void exchangeDone();

 private:
  void run() override;

  // The outcome crosses under a standard mutex, not as the signal's
  // argument: Qt copies an argument and hands it over under its own locks,
  // which a thread checker cannot see, so each use of it would be reported.
  std::mutex outcome_mutex_;
  ExchangeOutcome outcome_;
};
