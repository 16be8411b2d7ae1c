/*
 * Gathers facts about one port by reading links, sysfs attributes, udev records and process
 * entries under the folders a DoctorSystem names. ResolvePort goes from a port number to a path in
 * that tree, while KernelName and ReadAdapter look the device up in sysfs by its device number.
 * What cannot be read comes back as an empty field, an empty list, false or nothing, not as an
 * error, so callers should take absence as unknown. GroupFactsFor asks the system's account
 * database and the running process, and AccessFix turns its answer into advice.
 */
#include "doctor/doctor_probe.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>

#include "lanvik/internal/line_posix.h"

namespace timerctl::doctor {
namespace {

namespace fs = std::filesystem;

// Symbolic links followed before giving up on a loop.
constexpr int kMaxLinks = 16;
// How far above a USB serial port's own folder its USB device sits.
constexpr int kMaxUsbLevels = 4;

// A file's first line, without its newline; empty when it cannot be read.
std::string FirstLine(const fs::path& file) {
  // A failed open makes getline leave `line` empty, so a missing file and an empty first line look
  // the same to callers.
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return line;
}

// `path` lies inside `root`: its place below it, else nothing.
std::optional<fs::path> Below(const fs::path& root, const fs::path& path) {
  // Compares the text of the paths only and follows no links. With root /dev, /dev/pts/3 gives
  // pts/3, while /etc/x gives ../etc/x and is refused for its leading "..".
  const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") {
    return std::nullopt;
  }
  return relative;
}

// A path in the tree looked at, as the user sees it on this machine.
std::string Shown(const fs::path& path, const DoctorSystem& system) {
  if (const std::optional<fs::path> relative = Below(system.dev, path)) {
    return (fs::path("/dev") / *relative).string();
  }
  return path.lexically_normal().string();
}

// The form sysfs and udev use as a key: major 188, minor 0 gives "188:0".
std::string DeviceNumber(dev_t rdev) {
  return std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
}

// The port's folder under /sys/class/tty, followed to where it lives.
std::optional<fs::path> TtyFolder(const std::string& name, dev_t rdev, const DoctorSystem& system) {
  std::error_code error;
  // The number goes first because it does not depend on which name the device was reached by; the
  // name is the fallback.
  for (const fs::path& entry :
       {system.sys / "dev" / "char" / DeviceNumber(rdev), system.sys / "class" / "tty" / name}) {
    const fs::path folder = fs::canonical(entry, error);
    if (!error) {
      return folder;
    }
  }
  return std::nullopt;
}

// Calls `visit` with each entry of `folder`; a folder that cannot be read,
// or whose entries vanish meanwhile (processes end), has fewer.
template <typename Visit>
void EachEntry(const fs::path& folder, Visit visit) {
  std::error_code error;
  // Both the constructor and increment take the error code, since their plain forms would throw
  // when a folder is unreadable or disappears during the walk.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    visit(entry->path());
  }
}

// A folder of /proc that is a process's.
std::optional<int> Pid(const fs::path& folder) {
  const std::string name = folder.filename().string();
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The whole name must be a number: "1234" is a process, while "self", "12ab" and a number too
  // large for int are not.
  if (error != std::errc{} || end != name.data() + name.size() || name.empty()) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace

std::optional<PortDevice> ResolvePort(int port, const DoctorSystem& system) {
  const auto inTree = [&system](const std::string& path) {
    // "/dev" is stripped first because appending an absolute path to `system.dev` would replace it
    // instead of extending it.
    return system.dev / fs::path(path).lexically_relative("/dev");
  };
  // The library picks the name, and only its existence test is redirected into the tree, so doctor
  // follows the same mapping without a copy of it.
  const std::optional<std::string> name = lanvik::port_path(port, [&](const std::string& path) {
    std::error_code error;
    return fs::exists(inTree(path), error);
  });
  if (!name) {
    return std::nullopt;
  }
  PortDevice device{*name, inTree(*name), "/dev/com" + std::to_string(port), {}, {}};
  device.last_in_dev = fs::path(*name).lexically_relative("/dev").string();
  fs::path at = device.path;
  std::error_code error;
  // Follows one link at a time, not with canonical, so that each step can be shown. If com1 links
  // to ttyUSB0, `links` gets "/dev/ttyUSB0" and `last_in_dev` becomes "ttyUSB0".
  for (int step = 0; step < kMaxLinks && fs::is_symlink(at, error); ++step) {
    const fs::path target = fs::read_symlink(at, error);
    if (error) {
      break;
    }
    // A relative target counts from the folder holding the link, so ../../ttyUSB0 in
    // /dev/serial/by-id becomes /dev/ttyUSB0.
    at = (target.is_absolute() ? target : at.parent_path() / target).lexically_normal();
    device.links.push_back(Shown(at, system));
    if (const std::optional<fs::path> relative = Below(system.dev, at)) {
      device.last_in_dev = relative->string();
    }
  }
  return device;
}

std::string KernelName(const PortDevice& device, dev_t rdev, const DoctorSystem& system) {
  std::error_code error;
  // The entry is a link into the device tree, and the last part of the folder it resolves to is
  // the kernel's name.
  const fs::path known = fs::canonical(system.sys / "dev" / "char" / DeviceNumber(rdev), error);
  if (!error) {
    return known.filename().string();
  }
  return device.last_in_dev;
}

std::optional<std::string> ConsoleReason(const std::string& name, const DoctorSystem& system) {
  return lanvik::console_reason(name, system.sys, system.proc);
}

namespace {

// "1ms", "125us", as /sys gives an endpoint's interval.
std::optional<double> IntervalMs(const std::string& text) {
  double value = 0;
  // from_chars stops at the first character that is not part of the number, and the rest must be
  // exactly a known unit: "125us" splits into 125 and "us" and gives 0.125.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (error != std::errc() || value < 0) {
    return std::nullopt;
  }
  if (unit == "ms") {
    return value;
  }
  if (unit == "us") {
    return value / 1000;
  }
  return std::nullopt;
}

// The interval of an interface's interrupt endpoint towards the host.
std::optional<double> InterruptInterval(const fs::path& interface) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(interface, error)) {
    const fs::path endpoint = entry.path();
    if (endpoint.filename().string().starts_with("ep_") &&
        FirstLine(endpoint / "type") == "Interrupt" && FirstLine(endpoint / "direction") == "in") {
      // The first matching endpoint decides, even when its interval cannot be read as a time.
      return IntervalMs(FirstLine(endpoint / "interval"));
    }
  }
  return std::nullopt;
}

}  // namespace

Adapter ReadAdapter(const std::string& name, dev_t rdev, const DoctorSystem& system) {
  Adapter adapter;
  const std::optional<fs::path> tty = TtyFolder(name, rdev, system);
  std::error_code error;
  if (!tty) {
    return adapter;
  }
  const fs::path port = fs::canonical(*tty / "device", error);
  if (error) {
    return adapter;
  }
  // `driver` is a link named after its target's last part; without one the field stays empty.
  adapter.driver = fs::canonical(port / "driver", error).filename().string();
  if (error) {
    adapter.driver.clear();
  }
  if (const std::string latency = FirstLine(port / "latency_timer"); !latency.empty()) {
    try {
      // stoi throws before the next line runs, so `latency_file` is set only together with
      // `latency_ms`.
      adapter.latency_ms = std::stoi(latency);
      adapter.latency_file = "/sys/bus/usb-serial/devices/" + name + "/latency_timer";
    } catch (const std::exception&) {
      // Not a number: nothing to say about it.
    }
  }
  // `port` is already resolved, so the root must be too, or Below would find it outside when the
  // root is reached through a link.
  const fs::path sysRoot = fs::canonical(system.sys, error);
  fs::path usb = port;
  // Climbs from the port's own folder towards the USB device, typically port, then interface, then
  // device, and stops at the root of sysfs.
  for (int level = 0; level <= kMaxUsbLevels && Below(sysRoot, usb); ++level) {
    if (!adapter.report_interval_ms) {
      adapter.report_interval_ms = InterruptInterval(usb);
    }
    // Only a USB device's folder has idVendor. Climbing past it would reach the hub, which has ids
    // of its own.
    if (fs::exists(usb / "idVendor", error)) {
      adapter.vendor = FirstLine(usb / "idVendor");
      adapter.product = FirstLine(usb / "idProduct");
      adapter.maker = FirstLine(usb / "manufacturer");
      adapter.model = FirstLine(usb / "product");
      break;
    }
    usb = usb.parent_path();
  }
  return adapter;
}

std::vector<Holder> Holders(const fs::path& device, const DoctorSystem& system) {
  std::error_code error;
  // The links under /proc/PID/fd name the resolved node, so a port given as a link such as
  // /dev/com1 has to be resolved before comparing.
  const fs::path target = fs::canonical(device, error);
  std::vector<Holder> holders;
  if (error) {
    return holders;
  }
  EachEntry(system.proc, [&](const fs::path& process) {
    const std::optional<int> pid = Pid(process);
    if (!pid || *pid == ::getpid()) {
      return;
    }
    bool holds = false;
    EachEntry(process / "fd", [&](const fs::path& fd) {
      std::error_code gone;
      // An fd that closes meanwhile reads as an empty path, which never equals `target`. Another
      // user's unreadable fd folder yields no entries, so that process is left out.
      holds = holds || fs::read_symlink(fd, gone) == target;
    });
    if (holds) {
      holders.push_back({*pid, FirstLine(process / "comm")});
    }
  });
  std::ranges::sort(holders, {}, &Holder::pid);
  return holders;
}

bool ModemManagerRuns(const DoctorSystem& system) {
  bool runs = false;
  EachEntry(system.proc, [&](const fs::path& process) {
    runs = runs || (Pid(process) && FirstLine(process / "comm") == "ModemManager");
  });
  return runs;
}

bool ModemManagerIgnores(dev_t rdev, const DoctorSystem& system) {
  // Appended, not "c" + DeviceNumber(...): GCC 12 at -O3 warns falsely of
  // an overlapping copy (-Wrestrict) inside that operator's insert.
  std::ifstream record(system.udev / "data" / std::string("c").append(DeviceNumber(rdev)));
  for (std::string line; std::getline(record, line);) {
    // Only the exact line counts; a device without a udev record gives false.
    if (line == "E:ID_MM_DEVICE_IGNORE=1") {
      return true;
    }
  }
  return false;
}

GroupFacts GroupFactsFor(const fs::path& device) {
  GroupFacts facts;
  struct stat status {};
  // stat follows links, so the group is that of the device node itself. On failure `group` stays
  // empty and AccessFix falls back to "dialout".
  if (::stat(device.c_str(), &status) != 0) {
    return facts;
  }
  const group* owner = ::getgrgid(status.st_gid);
  facts.group = owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
  const passwd* user = ::getpwuid(::geteuid());
  if (owner != nullptr && user != nullptr) {
    for (char** member = owner->gr_mem; *member != nullptr; ++member) {
      facts.listed = facts.listed || std::string(*member) == user->pw_name;
    }
    // A user's primary group need not list them in gr_mem, so it is compared separately.
    facts.listed = facts.listed || user->pw_gid == status.st_gid;
  }
  // The first call asks only for the count and the second fills the list. A failure gives -1,
  // which max turns into an empty list.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  // The effective group is tested too, because getgroups need not include it.
  facts.in_login =
      ::getegid() == status.st_gid || std::ranges::find(groups, status.st_gid) != groups.end();
  return facts;
}

std::string AccessFix(const GroupFacts& facts, const std::string& device) {
  const std::string group = facts.group.empty() ? "dialout" : facts.group;
  // The order matters: a login that already has the group gains nothing from joining it. A user
  // added during this session has `listed` but not `in_login`, and needs only a new login.
  if (facts.in_login) {
    return "the group " + group + " may not write to " + device + " (see ls -l " + device +
           "); a udev rule with GROUP=\"dialout\", MODE=\"0660\" gives it access";
  }
  if (facts.listed) {
    return "you are in the group " + group +
           ", but this login started before you were added: log out and in again";
  }
  return "join the group " + group + ": sudo usermod -aG " + group +
         " \"$USER\", then log out and in again";
}

}  // namespace timerctl::doctor
