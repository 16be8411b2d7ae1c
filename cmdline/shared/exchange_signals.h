#pragma once

// What Ctrl-C, SIGTERM and SIGHUP do while an exchange runs. A read ends at
// once, since nothing on the timer changes. A write is finished instead: the
// device takes what reaches it bit by bit, so cutting a write short leaves
// the timer with part of it (new loads and clock beside its old events).
// The first signal is held until the write and its check end, saying so at
// once; a second one abandons the write at once and says what that means.
// Outside a guard the signals keep their usual effect. A signal ignored when
// the guard is made (as nohup leaves SIGHUP, and a shell SIGINT for a job it
// starts in the background) stays ignored, for a read and a write alike:
// whoever started the program asked for it to run on.

#include <memory>

namespace timerctl::shared {

enum class OnSignal {
  end_at_once,   // a read: exit 130 now
  finish_write,  // a write: hold the first signal, exit 130 on the second
};

class ExchangeSignals {
 public:
  // One at a time; `terminal`: standard error shows a progress line, which
  // a message starts a new line after.
  ExchangeSignals(OnSignal what, bool terminal);
  ~ExchangeSignals();
  ExchangeSignals(const ExchangeSignals&) = delete;
  ExchangeSignals& operator=(const ExchangeSignals&) = delete;

  // A signal came and was held.
  bool Held() const;

 private:
  struct Previous;
  std::unique_ptr<Previous> previous_;
};

}  // namespace timerctl::shared
