#include "exchange_worker.h"

tcomthread::tcomthread(std::uint8_t mode, TDeviceImage& image, ExchangeSteps& steps, QObject* ui)
    : QThread(ui), WriteMode(mode), DevImage_(image), steps_(steps) {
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
  // futexes, which a thread checker cannot see. Here the step crosses under a
  // standard mutex, so every access to the image and the model on either
  // side is ordered for the checker as it is for the machine. The call is
  // queued by name: nothing the worker built is read before that mutex.
  std::unique_lock lock(step_mutex_);
  pending_step_ = &step;
  QMetaObject::invokeMethod(this, "RunPendingStep", Qt::QueuedConnection);
  step_done_.wait(lock, [this] { return pending_step_ == nullptr; });
}

void tcomthread::RunPendingStep() {
  std::lock_guard lock(step_mutex_);
  (*pending_step_)();
  pending_step_ = nullptr;
  step_done_.notify_one();
}
