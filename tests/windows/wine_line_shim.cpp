// Preloaded (LD_PRELOAD) into every process of a Wine run, wineserver
// included. It keeps Wine off the host's serial ports and puts a virtual
// timer behind one pseudo-terminal:
//
// - Every open of a serial device (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*,
//   /dev/comN, the console, or any path that leads to such a device node)
//   fails with EACCES and is recorded. Wine's wineserver opens the files a
//   program asks for, and its device manager probes /dev/ttyS* at start-up;
//   on these machines /dev/ttyS0 is the console.
// - On the pseudo-terminal named by LANVIK_WINE_SHIM_DEVICE, matched by its
//   device number, the modem-control ioctls (TIOCMGET, TIOCMSET, TIOCMBIS,
//   TIOCMBIC) are answered by a DeviceModel on the monotonic clock: DTR and
//   RTS go to the device, CTS comes from it. A pseudo-terminal has no modem
//   lines of its own; any other ioctl goes on to it unchanged.
//
// The device starts from the state file LANVIK_WINE_SHIM_STATE (its "com1"
// entry) and is written back there after every write the device takes and
// at exit. The record, LANVIK_WINE_SHIM_RECORD, gets one line per event,
// appended by every process:
//
//   loaded pid=P comm=NAME
//   refused pid=P comm=NAME path=PATH
//   opened pid=P comm=NAME path=PATH            (the pseudo-terminal)
//   served pid=P comm=NAME                      (first modem call here)
//   violation pid=P comm=NAME check=C edge=E bit=B shortfall_ns=N
//   ioctls pid=P comm=NAME TIOCMGET=N ...       (at exit: calls on the device)
//   pauses pid=P comm=NAME longest_us=N over_100ms=N  (between line changes)
//
// Thread-safe; the model sees the calls in the order they take its lock.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lanvik/internal/immortal.h"
#include "virtualtimer/device_model.h"
#include "virtualtimer/state_file.h"

namespace {

using virtualtimer::DeviceModel;
using SteadyClock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

using OpenFunction = int (*)(const char*, int, ...);
using OpenatFunction = int (*)(int, const char*, int, ...);
using IoctlFunction = int (*)(int, unsigned long, ...);

// On a loaded machine the program under Wine is at times held up between
// two clock edges for longer than the hardware's 100 ms, which would end the
// exchange. The device here allows
// more; every wait is still checked, and the pauses are recorded.
constexpr std::chrono::seconds kExchangeGap{5};

template <typename Function>
Function next_function(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The names a serial port goes by.
bool serial_name(std::string_view path) {
  for (std::string_view prefix : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyAMA",
                                  "/dev/com", "/dev/console", "/dev/serial/"}) {
    if (path.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

// Device nodes that are, or may lead to, a real serial line: the ttyS ports
// and virtual consoles (major 4), /dev/tty and /dev/console (5:0, 5:1), USB
// serial (188) and modems (166), low-density serial (204).
bool serial_node(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) {
    return false;
  }
  const unsigned int major_number = major(st.st_rdev);
  const unsigned int minor_number = minor(st.st_rdev);
  return major_number == 4 || (major_number == 5 && minor_number <= 1) || major_number == 188 ||
         major_number == 166 || major_number == 204;
}

// What Wine named the process (the Windows program's name), or wineserver.
std::string process_name(OpenFunction open_function) {
  char name[32] = {};
  const int fd = open_function("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t got = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (got > 0) {
      name[got] = '\0';
      name[std::strcspn(name, "\n")] = '\0';
    }
  }
  for (char& c : name) {
    if (c == ' ') {
      c = '_';
    }
  }
  return name;
}

const char* check_name(virtualtimer::Check check) {
  switch (check) {
    case virtualtimer::Check::start_step:
      return "start_step";
    case virtualtimer::Check::clock_high:
      return "clock_high";
    case virtualtimer::Check::clock_low:
      return "clock_low";
    case virtualtimer::Check::data_setup:
      return "data_setup";
  }
  return "?";
}

const char* edge_name(virtualtimer::Edge edge) {
  switch (edge) {
    case virtualtimer::Edge::clock_rise:
      return "clock_rise";
    case virtualtimer::Edge::clock_fall:
      return "clock_fall";
    case virtualtimer::Edge::data_rise:
      return "data_rise";
    case virtualtimer::Edge::data_fall:
      return "data_fall";
  }
  return "?";
}

std::string request_name(unsigned long request) {
  switch (request) {
    case TIOCMGET:
      return "TIOCMGET";
    case TIOCMSET:
      return "TIOCMSET";
    case TIOCMBIS:
      return "TIOCMBIS";
    case TIOCMBIC:
      return "TIOCMBIC";
    case TCGETS:
      return "TCGETS";
    case TIOCGICOUNT:
      return "TIOCGICOUNT";
    case TIOCMIWAIT:
      return "TIOCMIWAIT";
    case TIOCGSERIAL:
      return "TIOCGSERIAL";
    case TIOCEXCL:
      return "TIOCEXCL";
    case FIONREAD:
      return "FIONREAD";
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%lx", request);
  return hex;
}

class Shim {
 public:
  Shim()
      : real_open_(next_function<OpenFunction>("open")),
        real_open64_(next_function<OpenFunction>("open64")),
        real_openat_(next_function<OpenatFunction>("openat")),
        real_openat64_(next_function<OpenatFunction>("openat64")),
        real_ioctl_(next_function<IoctlFunction>("ioctl")) {
    if (const char* path = std::getenv("LANVIK_WINE_SHIM_RECORD"); path != nullptr && *path) {
      record_fd_ = real_open_(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    if (const char* path = std::getenv("LANVIK_WINE_SHIM_STATE"); path != nullptr && *path) {
      state_path_ = path;
    }
    if (const char* path = std::getenv("LANVIK_WINE_SHIM_DEVICE"); path != nullptr && *path) {
      struct stat st {};
      if (::stat(path, &st) == 0 && S_ISCHR(st.st_mode)) {
        served_device_ = st.st_rdev;
      }
    }
  }

  OpenFunction real_open() const { return real_open_; }
  OpenFunction real_open64() const { return real_open64_; }
  OpenatFunction real_openat() const { return real_openat_; }
  OpenatFunction real_openat64() const { return real_openat64_; }
  IoctlFunction real_ioctl() const { return real_ioctl_; }

  void record(const std::string& kind, const std::string& rest = {}) {
    if (record_fd_ < 0) {
      return;
    }
    std::string line =
        kind + " pid=" + std::to_string(::getpid()) + " comm=" + process_name(real_open_);
    if (!rest.empty()) {
      line += " " + rest;
    }
    line += "\n";
    // One write with O_APPEND: lines from several processes do not mix.
    [[maybe_unused]] const ssize_t written = ::write(record_fd_, line.data(), line.size());
  }

  // Whether an open of `path` (relative to `dirfd`) must not go through;
  // records it then. Records an open of the served device.
  bool refuse(int dirfd, const char* path) {
    if (path == nullptr) {
      return false;
    }
    struct stat st {};
    const bool exists = ::fstatat(dirfd, path, &st, 0) == 0;
    if (serial_name(path) || (exists && serial_node(st))) {
      record("refused", std::string("path=") + path);
      return true;
    }
    if (exists && served(st)) {
      record("opened", std::string("path=") + path);
    }
    return false;
  }

  bool serves(int fd) {
    struct stat st {};
    return served_device_ && ::fstat(fd, &st) == 0 && served(st);
  }

  // One modem-control call on the served device; false for any other
  // request, which goes on to the pseudo-terminal.
  bool modem_call(unsigned long request, int* bits) {
    std::lock_guard lock(mutex_);
    ++requests_[request];
    if (request != TIOCMGET && request != TIOCMSET && request != TIOCMBIS && request != TIOCMBIC) {
      return false;
    }
    DeviceModel& device = model();
    const auto now = SteadyClock::now();
    if (request == TIOCMGET) {
      *bits = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0) | (device.cts(now) ? TIOCM_CTS : 0);
      return true;
    }
    const int driven = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
    int levels = driven;
    if (request == TIOCMSET) {
      levels = *bits;
    } else if (request == TIOCMBIS) {
      levels |= *bits;
    } else {
      levels &= ~*bits;
    }
    if ((levels & (TIOCM_DTR | TIOCM_RTS)) != driven) {
      note_pause(device, now);
    }
    // Both lines changed by one call change at one instant: data first, so
    // a clock edge with it shows as a set-up time of zero.
    if (const bool rts = (levels & TIOCM_RTS) != 0; rts != rts_) {
      rts_ = rts;
      device.data(rts, now);
    }
    if (const bool dtr = (levels & TIOCM_DTR) != 0; dtr != dtr_) {
      dtr_ = dtr;
      device.clock(dtr, now);
    }
    after_change(device);
    return true;
  }

  // At exit: the device as it is now, and the calls it took.
  void finish() {
    std::lock_guard lock(mutex_);
    if (model_) {
      model_->advance(SteadyClock::now());
      after_change(*model_);
      save();
      record("pauses", "longest_us=" + std::to_string(longest_pause_.count() / 1000) +
                           " over_100ms=" + std::to_string(long_pauses_));
    }
    if (requests_.empty()) {
      return;
    }
    std::string counts;
    for (const auto& [request, count] : requests_) {
      counts += (counts.empty() ? "" : " ") + request_name(request) + "=" + std::to_string(count);
    }
    record("ioctls", counts);
  }

 private:
  bool served(const struct stat& st) const {
    return S_ISCHR(st.st_mode) && served_device_ && st.st_rdev == *served_device_;
  }

  DeviceModel& model() {
    if (!model_) {
      record("served");
      std::optional<virtualtimer::SavedDevice> saved;
      if (state_path_) {
        if (auto state = virtualtimer::read_state_file(*state_path_)) {
          saved = (*state)[0];
        }
      }
      const auto steady_now = SteadyClock::now();
      const auto wall_now = WallClock::now();
      wall_origin_ = wall_now;
      steady_origin_ = steady_now;
      if (!saved) {
        record("state", "unreadable");
        saved.emplace();
        saved->image = DeviceModel::new_image(1, 0, 0, 0);
      }
      const auto began = saved->second_began
                             ? steady_now - std::chrono::duration_cast<SteadyClock::duration>(
                                                wall_now - *saved->second_began)
                             : steady_now;
      model_.emplace(saved->image, began);
      model_->set_exchange_gap(kExchangeGap);
    }
    return *model_;
  }

  // The time since the last line change, while an exchange runs.
  void note_pause(const DeviceModel& device, SteadyClock::time_point now) {
    if (last_change_ && device.in_exchange()) {
      const auto pause = now - *last_change_;
      longest_pause_ = std::max(longest_pause_, pause);
      if (pause > DeviceModel::kExchangeGap) {
        ++long_pauses_;
      }
    }
    last_change_ = now;
  }

  void after_change(const DeviceModel& device) {
    const auto& violations = device.violations();
    for (; reported_violations_ < violations.size(); ++reported_violations_) {
      const virtualtimer::Violation& v = violations[reported_violations_];
      record("violation", std::string("check=") + check_name(v.check) +
                              " edge=" + edge_name(v.edge) + " bit=" + std::to_string(v.bit) +
                              " shortfall_ns=" + std::to_string(v.shortfall.count()));
    }
    if (device.revision() != saved_revision_) {
      saved_revision_ = device.revision();
      save();
    }
  }

  void save() {
    if (!state_path_ || !model_) {
      return;
    }
    virtualtimer::SavedState state;
    const auto since = model_->second_began() - steady_origin_;
    state[0] = virtualtimer::SavedDevice{
        model_->image(), wall_origin_ + std::chrono::duration_cast<WallClock::duration>(since)};
    virtualtimer::write_state_file(*state_path_, state);
  }

  OpenFunction real_open_;
  OpenFunction real_open64_;
  OpenatFunction real_openat_;
  OpenatFunction real_openat64_;
  IoctlFunction real_ioctl_;
  int record_fd_ = -1;
  std::optional<std::filesystem::path> state_path_;
  std::optional<dev_t> served_device_;

  std::mutex mutex_;
  std::optional<DeviceModel> model_;
  // Maps the monotonic clock to the computer's, for the state file.
  SteadyClock::time_point steady_origin_;
  WallClock::time_point wall_origin_;
  bool dtr_ = false;
  bool rts_ = false;
  std::uint64_t saved_revision_ = 0;
  std::size_t reported_violations_ = 0;
  std::map<unsigned long, std::uint64_t> requests_;
  std::optional<SteadyClock::time_point> last_change_;
  SteadyClock::duration longest_pause_{};
  std::uint64_t long_pauses_ = 0;
};

// Never destroyed: threads of the process may still make calls while it
// exits.
Shim& shim() {
  static lanvik::Immortal<Shim> instance;
  return instance.get();
}

__attribute__((constructor)) void on_load() {
  shim().record("loaded");
}

__attribute__((destructor)) void on_exit() {
  shim().finish();
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (shim().refuse(AT_FDCWD, path)) {
    errno = EACCES;
    return -1;
  }
  return shim().real_open()(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (shim().refuse(AT_FDCWD, path)) {
    errno = EACCES;
    return -1;
  }
  return shim().real_open64()(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (shim().refuse(dirfd, path)) {
    errno = EACCES;
    return -1;
  }
  return shim().real_openat()(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (shim().refuse(dirfd, path)) {
    errno = EACCES;
    return -1;
  }
  return shim().real_openat64()(dirfd, path, flags, mode);
}

// The checked forms a fortified caller uses.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
  return open(path, flags);
}
__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
  return open64(path, flags);
}
__attribute__((visibility("default"))) int __openat_2(int dirfd, const char* path, int flags) {
  return openat(dirfd, path, flags);
}
__attribute__((visibility("default"))) int __openat64_2(int dirfd, const char* path, int flags) {
  return openat64(dirfd, path, flags);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  Shim& s = shim();
  if (s.serves(fd) && s.modem_call(request, static_cast<int*>(argument))) {
    return 0;
  }
  return s.real_ioctl()(fd, request, argument);
}

}  // extern "C"
