#include "exchange_worker.h"

tcomthread::tcomthread(ExchangeMode mode, const TDeviceImage& image, QObject* parent)
    : QThread(parent), WriteMode(mode), request_(image) {}

void tcomthread::run() {
  ExchangeOutcome outcome{WriteMode, false, request_};
  if (WriteMode == ExchangeMode::Write) {
    outcome.ok = setall(outcome.image) == 0;
  } else {
    outcome.ok = getall(&outcome.image) == 0;
  }
  emit exchangeDone(outcome);
}
