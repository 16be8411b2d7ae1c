#include "exchange_worker.h"

#include <condition_variable>
#include <mutex>

tcomthread::tcomthread(std::uint8_t mode, TDeviceImage& image, ExchangeSteps& steps, QObject* ui)
    : QThread(ui), WriteMode(mode), DevImage_(image), steps_(steps), ui_(ui) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

void tcomthread::run() {
  Synchronize([this] {
    steps_.LockButtons();
    steps_.SetBusyCursor();
  });
  if (WriteMode != 0) {
    WriteSequence();
  } else {
    ReadSequence();
  }
  Synchronize([this] {
    steps_.UnlockButtons();
    steps_.SetIdleCursor();
    steps_.ExchangeEnded();
  });
}

void tcomthread::ReadSequence() {
  if (getall(&DevImage_) != 0) {
    // The window keeps what it showed; only the image holds what came in.
    Synchronize([this] { steps_.ShowExchangeError(); });
    return;
  }
  Synchronize([this] { steps_.ShowReceived(); });
}

void tcomthread::WriteSequence() {
  Synchronize([this] { steps_.PrepareWrite(); });
  if (setall(DevImage_) != 0) {
    Synchronize([this] { steps_.ShowExchangeError(); });
  }
}

void tcomthread::Synchronize(const std::function<void()>& step) {
  // A blocking queued call would do the same, but it waits on Qt's own
  // futexes, which a thread checker cannot see; with a standard mutex around
  // the hand-over, every access to the image and the model on either side is
  // ordered for it as it is for the machine.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::unique_lock lock(mutex);
  QMetaObject::invokeMethod(
      ui_,
      [&] {
        std::lock_guard ui_lock(mutex);
        step();
        done = true;
        finished.notify_one();
      },
      Qt::QueuedConnection);
  finished.wait(lock, [&] { return done; });
}
