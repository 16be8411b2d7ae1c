#pragma once

// What the commands take from the process around them: whether standard
// error is a terminal, the computer's clock and whether it is synchronised,
// and the pauses between tries.
// Tests give their own.

#include <QDateTime>
#include <chrono>
#include <functional>

namespace timerctl::shared {

struct Environment {
  // Standard error is a terminal: show a progress line while an exchange runs.
  bool progress = false;
  // The terminal's width in columns, which the progress line fits in; 0
  // when unknown.
  int columns = 0;
  // The computer's clock; empty for QDateTime::currentDateTime.
  std::function<QDateTime()> now;
  // Standard output takes UTF-8: the week chart is drawn with block
  // characters, else all in ASCII.
  bool utf8 = true;
  // Waits between the tries of an exchange; empty to sleep.
  std::function<void(std::chrono::milliseconds)> pause;
  // Whether the computer's clock is synchronised; empty to ask the kernel
  // (see ClockSynchronised).
  std::function<bool()> clockSynchronised;
};

// The computer's clock as `environment` has it.
inline QDateTime Now(const Environment& environment) {
  return environment.now ? environment.now() : QDateTime::currentDateTime();
}

}  // namespace timerctl::shared
