#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <iostream>

#include "shared/progress_line.h"
#include "shared/utf8_locale.h"
#include "timerctl.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  timerctl::shared::Environment environment;
  environment.progress =
      ::isatty(STDERR_FILENO) == 1 && timerctl::shared::TerminalShowsProgress(std::getenv("TERM"));
  if (winsize size{}; environment.progress && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
    environment.columns = size.ws_col;
  }
  // A closed pipe is then a write error that the output check reports,
  // not a silent death halfway through.
  std::signal(SIGPIPE, SIG_IGN);
  environment.utf8 = timerctl::shared::LocaleIsUtf8();
  return timerctl::Run(args, std::cin, std::cout, std::cerr, environment);
}
