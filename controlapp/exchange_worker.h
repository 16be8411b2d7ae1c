#pragma once

// `tcomthread`: one exchange with the timer on a thread of its own. The
// window prepares everything on its own thread and hands the worker its
// request by value; the worker makes the library calls (a read, or a write
// and its read-back) and signals once when its outcome is ready. Nothing
// else crosses between the threads.

#include <QObject>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "lanvik.h"

enum class ExchangeMode : std::uint8_t { read = 0, write = 1 };

// What one exchange ended with. For a read `image` is what came in, valid or
// not; for a write it is the image that was sent, and `ok` says only that
// the image received before the send was valid.
struct ExchangeOutcome {
  ExchangeMode mode = ExchangeMode::read;
  bool ok = false;
  TDeviceImage image{};
  // A write that went out is read back at once, since nothing else tells
  // whether the device took it: what came in, and whether it was valid.
  std::optional<TDeviceImage> readBack;
  bool readBackValid = false;
};

// The thread is a standard one, joined when the worker goes: a thread
// checker sees that join, where it cannot see Qt's own wait for a QThread,
// and would report every touch of a deleted worker's remains.
class tcomthread final : public QObject {
  Q_OBJECT

 public:
  // A read calls getall; a write sends `image` with setall and, when that
  // went out, reads the device back with getall. Once started.
  tcomthread(ExchangeMode mode, const TDeviceImage& image, QObject* parent);
  // Waits for the library calls to return.
  ~tcomthread() override;

  const ExchangeMode WriteMode;

  // Runs the exchange; call it after connecting to `exchangeDone`.
  void Start();

  // The outcome; complete once `exchangeDone` has been emitted.
  ExchangeOutcome Outcome();

 signals:
  // The library calls have returned; queued to the receiver's thread.
  void exchangeDone();

 private:
  void Run();

  // The outcome crosses under a standard mutex, not as the signal's
  // argument: Qt copies an argument and hands it over under its own locks,
  // which a thread checker cannot see.
  std::mutex outcome_mutex_;
  ExchangeOutcome outcome_;
  std::jthread thread_;
};
