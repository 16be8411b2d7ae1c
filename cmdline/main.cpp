#include <unistd.h>

#include <iostream>

#include "timerctl.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  timerctl::Environment environment;
  environment.progress = ::isatty(STDERR_FILENO) == 1;
  environment.utf8 = timerctl::LocaleIsUtf8();
  return timerctl::Run(args, std::cin, std::cout, std::cerr, environment);
}
