#pragma once

// Closes a window, as its close box does, when the process is asked to end
// (a logout, a service stop, Ctrl-C in the terminal that started it): a
// running exchange and its check end first, then the window saves its
// settings and closes the port, and the program exits normally. Cutting a
// write short would leave the timer holding part of it. Nobody is there to
// answer a question, so unwritten changes do not hold the window.

#include <QObject>
#include <QPointer>
#include <memory>

#include "main_window.h"

class CloseOnSignal final : public QObject {
 public:
  // One at a time in a process; the signals' earlier handling comes back
  // when it goes.
  explicit CloseOnSignal(TForm1& window);
  ~CloseOnSignal() override;
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  void Close();

  struct Platform;
  std::unique_ptr<Platform> platform_;
  QPointer<TForm1> window_;
};
