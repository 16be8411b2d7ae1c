/*
 * Redraws one terminal line from a background thread while the thread that made it runs the
 * exchange. The constructor draws once and starts the ticker, Retry changes the label and restarts
 * the count, and the destructor stops the ticker before erasing. The mutex guards the label, the
 * start time and the stream between the ticker and Retry.
 */
#include "shared/progress_line.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace timerctl::shared {
namespace {

constexpr std::chrono::milliseconds kRedraw{100};
// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\x1b[K";

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

bool TerminalShowsProgress(const char* term) {
  // Null is tested first, since a string_view cannot be made from it.
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::string what,
                           std::chrono::milliseconds expected, int columns)
    : err_(err),
      enabled_(enabled),
      what_(std::move(what)),
      expected_(expected),
      columns_(columns),
      start_(std::chrono::steady_clock::now()) {
  if (!enabled_) {
    return;
  }
  Draw();
  ticker_ = std::jthread([this](std::stop_token stop) {
    // Held except during the wait, which is when Retry gets its turn.
    std::unique_lock lock(mutex_);
    for (;;) {
      // Returns early when the exchange ends.
      wake_.wait_for(lock, stop, kRedraw, [] { return false; });
      if (stop.stop_requested()) {
        return;
      }
      Draw();
    }
  });
}

ProgressLine::~ProgressLine() {
  if (!enabled_) {
    return;
  }
  // Joined before erasing, else a last redraw could land after the erase.
  ticker_.request_stop();
  ticker_.join();
  err_ << kEraseLine << std::flush;
}

void ProgressLine::Retry(int attempt, int tries) {
  const std::string text = "the computer stalled the exchange: try " + std::to_string(attempt) +
                           " of " + std::to_string(tries);
  if (!enabled_) {
    err_ << "timerctl: " << what_ << ": " << text << '\n' << std::flush;
    return;
  }
  std::lock_guard lock(mutex_);
  try_ = " (" + text + ")";
  start_ = std::chrono::steady_clock::now();
  Draw();
}

void ProgressLine::Draw() {
  char figures[64];
  std::snprintf(figures, sizeof figures, "  %.1f s of %.1f s",
                Seconds(std::chrono::steady_clock::now() - start_), Seconds(expected_));
  std::string line = "timerctl: " + what_ + try_ + figures;
  // The last column stays free: a terminal that has written it may move
  // to the next line already.
  if (columns_ > 0 && line.size() >= static_cast<std::size_t>(columns_)) {
    // At 80 columns a line of 80 bytes is cut to 79, losing the end of the figures first.
    line.resize(static_cast<std::size_t>(columns_ - 1));
  }
  err_ << kEraseLine << line << std::flush;
}

}  // namespace timerctl::shared
