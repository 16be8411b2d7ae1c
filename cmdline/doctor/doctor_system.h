#pragma once

// Where `timerctl doctor` looks at this machine: the folders it reads device
// nodes, kernel facts, udev's records and processes from, and the two calls
// it makes on the port itself. Tests point them at a tree of their own.

#include <filesystem>
#include <functional>

namespace timerctl::doctor {

struct DoctorSystem {
  std::filesystem::path dev = "/dev";
  std::filesystem::path sys = "/sys";
  std::filesystem::path proc = "/proc";
  std::filesystem::path udev = "/run/udev";
  // Opens the port as the library does, without locking it: a descriptor, or
  // -errno. Empty: the real open.
  std::function<int(const std::filesystem::path&)> open_port;
  // Reads the modem-line status (TIOCMGET): 0 or errno. Empty: the real ioctl.
  std::function<int(int fd, int& status)> modem_status;
};

}  // namespace timerctl::doctor
