#pragma once

// `tcomthread`: one exchange with the timer on a thread of its own. Only the
// library call runs there; every step that touches a control or the event
// model is handed to the UI thread, the worker waiting until it is done.

#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "lanvik.h"

// What an exchange asks of the window, one call per step, each on the UI
// thread.
class ExchangeSteps {
 public:
  virtual void LockButtons() = 0;  // disables Button1, Button7, Button8, in this order
  virtual void SetBusyCursor() = 0;
  virtual void PrepareWrite() = 0;  // builds the image to write and shows its clock
  virtual void ShowReceived() = 0;  // shows the image just read
  virtual void ShowExchangeError() = 0;
  virtual void UnlockButtons() = 0;
  virtual void SetIdleCursor() = 0;
  virtual void ExchangeEnded() = 0;  // the last step; nothing of the worker follows

 protected:
  ~ExchangeSteps() = default;
};

class tcomthread final : public QThread {
  Q_OBJECT

 public:
  // Starts at once. Mode 0 reads the timer into `image` and shows it, mode 1
  // builds `image` and writes it. `ui` lives on the UI thread and carries the
  // steps there; it also owns the worker.
  tcomthread(std::uint8_t mode, TDeviceImage& image, ExchangeSteps& steps, QObject* ui);

  const std::uint8_t WriteMode;  // 0 read, 1 write

 private:
  void run() override;
  void ReadSequence();
  void WriteSequence();
  // Runs `step` on the UI thread and returns when it is done.
  void Synchronize(const std::function<void()>& step);
  // On the UI thread, where this object lives: the step the worker waits for.
  Q_INVOKABLE void RunPendingStep();

  TDeviceImage& DevImage_;
  ExchangeSteps& steps_;
  std::mutex step_mutex_;
  std::condition_variable step_done_;
  const std::function<void()>* pending_step_ = nullptr;
};
