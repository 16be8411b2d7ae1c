#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lanvik/internal/line.h"

namespace lanvik {

// COM `number` as a device path: /dev/comN where that exists, else
// /dev/ttyS(N-1). Numbers below 1 name no device.
std::optional<std::string> port_path(int number,
                                     const std::function<bool(const std::string&)>& exists);

// Why the terminal the kernel calls `name` (ttyS0, as a device's link
// resolves to) is the machine's system console, whose lines belong to the
// kernel and a login: named by sys/class/tty/console/active or by console=
// on the kernel's command line (proc/cmdline). Nothing when it is not.
std::optional<std::string> console_reason(const std::string& name,
                                          const std::filesystem::path& sys = "/sys",
                                          const std::filesystem::path& proc = "/proc");

// The kernel's name of the terminal at `path`, its links followed.
std::string kernel_name(const std::string& path);

// Opens a terminal device for its modem-control lines only, exclusively;
// nullptr when it cannot be opened or another holder has it.
std::unique_ptr<Line> open_serial(const std::string& path, Pacer& pacer);

}  // namespace lanvik
