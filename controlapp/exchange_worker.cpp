#include "exchange_worker.h"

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
  QMetaObject::invokeMethod(ui_, step, Qt::BlockingQueuedConnection);
}
