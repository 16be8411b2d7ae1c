// Writes timerctl's bash completion script to the file named, for the build
// to install. It links the virtual-clock library in place of the real one,
// so nothing it loads can reach a serial port; no exchange runs anyway.
#include <fstream>
#include <iostream>

#include "timerctl.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: timerctl_completion FILE\n";
    return 2;
  }
  std::ofstream file(argv[1]);
  file << timerctl::BashCompletion();
  return file.flush() ? 0 : 1;
}
