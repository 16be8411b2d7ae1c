// Holds a pseudo-terminal open for a shell script: prints the slave's path
// on a line of its own, then keeps the master until its standard input ends
// or it is told to stop. A pseudo-terminal has no modem lines; the line
// shim answers them for the slave it is given.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

int main() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::array<char, 64> name{};
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name.data(), name.size()) != 0) {
    std::perror("pty_holder");
    return 1;
  }
  std::printf("%s\n", name.data());
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  ::close(master);
  return 0;
}
