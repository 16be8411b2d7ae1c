#pragma once

// The line that shows on a terminal how far an exchange has come, e.g.
// "timerctl: reading COM1  2.3 s of 4.7 s", redrawn while the exchange runs
// and erased when it ends. Disabled, it writes nothing at all, so that
// scripts and log files see only messages.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace timerctl::shared {

// Whether a terminal of type `term` (the value of TERM, null when unset)
// can show the line: one that cannot erase to the end of a line ("dumb",
// an editor's shell buffer) would fill with what is left of each redraw.
bool TerminalShowsProgress(const char* term);

class ProgressLine {
 public:
  // Draws the line at once when enabled. Nothing else may write to `err`
  // until the line is destroyed. `columns`: the terminal's width, which the
  // line is cut to, since a line that wraps cannot be redrawn in place; 0
  // when unknown.
  ProgressLine(std::ostream& err, bool enabled, std::string what,
               std::chrono::milliseconds expected, int columns = 0);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The exchange begins again as try `attempt` of `tries` (the computer
  // stalled the one before): the line says so and counts from now;
  // disabled, a message line says it.
  void Retry(int attempt, int tries);

 private:
  void Draw();

  std::ostream& err_;
  const bool enabled_;
  const std::string what_;
  std::string try_;  // which try, from the second on
  const std::chrono::milliseconds expected_;
  const int columns_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread ticker_;
};

}  // namespace timerctl::shared
