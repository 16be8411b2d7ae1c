#pragma once

// Where `timerctl doctor` looks at this machine: the folders it reads device
// nodes, kernel facts, udev's records and processes from, the library's open
// of the port, and the clock it times the library's answer with. Tests point
// them at a tree, an open and a clock of their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace timerctl::doctor {

struct DoctorSystem {
  std::filesystem::path dev = "/dev";
  std::filesystem::path sys = "/sys";
  std::filesystem::path proc = "/proc";
  std::filesystem::path udev = "/run/udev";
  // Opens COM `port` as the library's cominit does (the port it opened is
  // the library's to close): 0, or -1 with errno saying why. Empty: cominit
  // of the library timerctl runs with.
  std::function<std::int32_t(std::int32_t port)> open_port;
  // Time passed since some fixed point. Empty: the steady clock.
  std::function<std::chrono::nanoseconds()> clock;
};

}  // namespace timerctl::doctor
