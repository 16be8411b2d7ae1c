#pragma once

// `tcomthread`: one exchange with the timer on a thread of its own. The
// window prepares everything on its own thread and hands the worker its
// request by value; the worker makes the one library call and hands back the
// outcome in one signal. Nothing else crosses between the threads.

#include <QMetaType>
#include <QThread>
#include <cstdint>

#include "lanvik.h"

enum class ExchangeMode : std::uint8_t { Read = 0, Write = 1 };

// What one exchange ended with. For a read `image` is what came in, valid or
// not; for a write it is the image that was sent.
struct ExchangeOutcome {
  ExchangeMode mode = ExchangeMode::Read;
  bool ok = false;
  TDeviceImage image{};
};
Q_DECLARE_METATYPE(ExchangeOutcome)

class tcomthread final : public QThread {
  Q_OBJECT

 public:
  // Once started, a read calls getall, a write sends `image` with setall.
  // Started by the caller after it connected to `exchangeDone`.
  tcomthread(ExchangeMode mode, const TDeviceImage& image, QObject* parent);

  const ExchangeMode WriteMode;

 signals:
  // The library call has returned; queued to the receiver's thread.
  void exchangeDone(const ExchangeOutcome& outcome);

 private:
  void run() override;

  const TDeviceImage request_;
};
