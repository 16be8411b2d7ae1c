#pragma once

// timerctl: the timer from the command line. Everything but main(): the
// commands, their arguments and help, run on whatever definition of the
// library's functions the program is linked with.

#include <QDateTime>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "doctor_system.h"

namespace timerctl {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitExchangeFailed = 1;  // no valid answer, or the port did not open
inline constexpr int kExitUsage = 2;           // bad arguments, document or settings

// What the commands take from the process around them.
struct Environment {
  // Standard error is a terminal: show a progress line while an exchange runs.
  bool progress = false;
  // The terminal's width in columns, which the progress line fits in; 0
  // when unknown.
  int columns = 0;
  // The computer's clock; empty for QDateTime::currentDateTime.
  std::function<QDateTime()> now;
  // The machine doctor looks at.
  DoctorSystem doctor;
  // Standard output takes UTF-8: the week chart is drawn with block
  // characters, else all in ASCII.
  bool utf8 = true;
  // Waits between the tries of an exchange; empty to sleep.
  std::function<void(std::chrono::milliseconds)> pause;
};

// Whether this process's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 for its
// characters.
bool LocaleIsUtf8();

// Runs one command line (`args` without the program's name) and returns its
// exit status. Data goes to `out`, messages and the progress line to `err`;
// `write -` reads its document from `in`.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& environment = {});

}  // namespace timerctl
