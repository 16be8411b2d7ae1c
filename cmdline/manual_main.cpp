// Prints timerctl's manual page in roff for the build to install. It links
// the virtual-clock library in place of the real one, so nothing it loads
// can reach a serial port; no exchange runs anyway.
#include <iostream>

#include "timerctl.h"

int main() {
  return timerctl::Run({"--manual-roff"}, std::cin, std::cout, std::cerr);
}
