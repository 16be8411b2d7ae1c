#pragma once

// What doctor finds out about a port without touching it: its device name
// and where the links lead, the kernel's name for it, whether it is the
// console, the USB adapter behind it, who else has it open. All of it read
// from the folders a DoctorSystem names; nothing here opens the device.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doctor/doctor_system.h"

namespace timerctl::doctor {

struct PortDevice {
  // As the library names COM n, and as the user sees it: "/dev/com1" or
  // "/dev/ttyS0".
  std::string name;
  // The same node in the tree looked at.
  std::filesystem::path path;
  // The name tried first, "/dev/comN".
  std::string named;
  // Where `name`'s links lead, one step each, as the user sees them.
  std::vector<std::string> links;
  // The last of these names inside /dev, below it: "ttyUSB0".
  std::string last_in_dev;
};

// COM `port` as the library maps it, in `system`'s /dev. Ports below 1 name
// no device.
std::optional<PortDevice> ResolvePort(int port, const DoctorSystem& system);

// The kernel's name for the terminal device `device`, with number `rdev`
// (e.g. "ttyUSB0"): from /sys/dev/char, else the last name its links lead to
// inside /dev.
std::string KernelName(const PortDevice& device, dev_t rdev, const DoctorSystem& system);

// Why the terminal `name` is this machine's console ("the kernel command
// line says console=ttyS0"), or nothing when it is not.
std::optional<std::string> ConsoleReason(const std::string& name, const DoctorSystem& system);

struct Adapter {
  std::string driver;  // empty when /sys says nothing about the port
  // A USB adapter's ids ("0403", "6001") and names; empty for other ports.
  std::string vendor;
  std::string product;
  std::string maker;
  std::string model;
  std::optional<int> latency_ms;  // FTDI's latency timer
  // Where the latency timer is set, as the user sees it.
  std::string latency_file;
  // How often the host polls the adapter's interrupt endpoint, over which
  // some adapters report CTS ("1ms", "125us" in /sys), in milliseconds.
  std::optional<double> report_interval_ms;
};

Adapter ReadAdapter(const std::string& name, dev_t rdev, const DoctorSystem& system);

struct Holder {
  int pid = 0;
  std::string name;  // the process's command name
};

// The other processes that have `device` open, found through /proc; only
// those this user may look at.
std::vector<Holder> Holders(const std::filesystem::path& device, const DoctorSystem& system);

bool ModemManagerRuns(const DoctorSystem& system);
// udev has marked the device with ID_MM_DEVICE_IGNORE.
bool ModemManagerIgnores(dev_t rdev, const DoctorSystem& system);

// Whom access to a device is given through its group, and where the user
// stands.
struct GroupFacts {
  std::string group;      // the device's group, e.g. "dialout"
  bool listed = false;    // the group database lists the user in it
  bool in_login = false;  // this login has the group (it may predate the listing)
};

GroupFacts GroupFactsFor(const std::filesystem::path& device);
// What to do when the port does not open for lack of access.
std::string AccessFix(const GroupFacts& facts, const std::string& device);

}  // namespace timerctl::doctor
