#include "virtualtimer/virtual_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

#include "line_virtual.h"

namespace virtualtimer {

VirtualBackend::VirtualBackend(lanvik::Pacer& pacer, WallTime wall_now, TimePasses pass)
    : pacer_(pacer), pass_(std::move(pass)) {
  std::lock_guard lock(mutex_);
  reset_locked(wall_now);
}

std::unique_ptr<lanvik::Line> VirtualBackend::open(int number) {
  // errno says why, as a real port's open does.
  if (!valid(number)) {
    errno = ENOENT;
    return nullptr;
  }
  const Time now = pacer_.now();
  std::lock_guard lock(mutex_);
  Port& p = port(number);
  before_line_call(p, now);
  // A port that vanished stays away until its fault is cleared, as an
  // unplugged adapter does until it is plugged in again.
  if (p.held || p.held_elsewhere) {
    errno = EBUSY;
    return nullptr;
  }
  // No adapter model that could be read: no port there.
  if (!adapter_ || (p.device && p.device->port_gone())) {
    errno = ENOENT;
    return nullptr;
  }
  if (!unreadable_.empty()) {
    std::fprintf(stderr,
                 "liblanvik (virtual timer): the state file %s %s; it is left as it is, and no "
                 "port opens until it can be read or is removed\n",
                 state_file_->string().c_str(), unreadable_.c_str());
    errno = EIO;
    return nullptr;
  }
  if (state_file_) {
    auto lock = std::make_unique<PortLock>(*state_file_, number);
    if (lock->outcome() == PortLock::Outcome::held_elsewhere) {
      errno = EBUSY;
      return nullptr;
    }
    p.lock = std::move(lock);
  }
  p.held = true;
  // Each opening draws its own jitter, the same on every run.
  p.adapter.emplace(*adapter_, now, static_cast<std::uint32_t>(number * 7919 + ++p.opens));
  if (p.device) {
    p.adapter->follow(*p.device);
  }
  return std::make_unique<VirtualLine>(*this, number);
}

void VirtualBackend::reset(WallTime wall_now) {
  std::lock_guard lock(mutex_);
  reset_locked(wall_now);
}

void VirtualBackend::reset_locked(WallTime wall_now) {
  steady_origin_ = pacer_.now();
  wall_origin_ = wall_now;
  for (Port& p : ports_) {
    // `held` stays: the line that holds the port releases it when closed.
    p.device.reset();
    p.fault = Fault::none;
    p.held_elsewhere = false;
    p.fault_position = 0;
  }
  const auto whole_second = std::chrono::floor<std::chrono::seconds>(wall_now);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(whole_second);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // A leap second shows as :60 in some zones; the device has no such second.
  const Image image = DeviceModel::new_image(local.tm_wday == 0 ? 7 : local.tm_wday, local.tm_hour,
                                             local.tm_min, std::min(local.tm_sec, 59));
  attach(port(1), image, steady_time(whole_second));
}

void VirtualBackend::attach(Port& p, const Image& image, Time second_began) {
  if (p.device) {
    p.device->replace_memory(image, second_began);
  } else {
    p.device.emplace(image, second_began);
  }
  p.device->set_fault(p.fault, p.fault_position);
  p.saved_revision = p.device->revision();
  if (p.adapter) {
    p.adapter->follow(*p.device);
  }
}

void VirtualBackend::set_adapter(std::optional<AdapterTiming> timing) {
  std::lock_guard lock(mutex_);
  adapter_ = timing;
}

void VirtualBackend::use_state_file(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  state_file_ = std::move(path);
  known_version_.reset();
  unreadable_.clear();
  if (!state_file_) {
    return;
  }
  const Time now = pacer_.now();
  reset_locked(wall_time(now));
  known_version_ = file_version();
  read_file(now);
}

void VirtualBackend::read_file(Time now) {
  const StateFileRead read = load_state_file(*state_file_);
  unreadable_ = read.problem;
  if (read.state) {
    load(*read.state, now);
  }
}

void VirtualBackend::load(const SavedState& state, Time now) {
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (!state[i]) {
      continue;
    }
    Time second_began = now;
    if (state[i]->second_began) {
      // A clock saved "in the future" (the computer's clock was put back)
      // runs on from now rather than standing still until then.
      second_began = std::min(now, steady_time(*state[i]->second_began));
    }
    attach(ports_[i], state[i]->image, second_began);
  }
}

Image VirtualBackend::device_image(int number) {
  if (!valid(number)) {
    return Image{};
  }
  const Time now = pacer_.now();
  std::lock_guard lock(mutex_);
  Port& p = port(number);
  if (!p.device) {
    return Image{};
  }
  p.device->advance(now);
  return p.device->image();
}

void VirtualBackend::set_device_image(int number, const Image& image) {
  if (!valid(number)) {
    return;
  }
  const Time now = pacer_.now();
  std::lock_guard lock(mutex_);
  attach(port(number), image, now);
  save();
}

void VirtualBackend::hold_elsewhere(int number, bool held) {
  if (valid(number)) {
    std::lock_guard lock(mutex_);
    port(number).held_elsewhere = held;
  }
}

void VirtualBackend::set_fault(int number, Fault fault, int bit_position) {
  if (!valid(number)) {
    return;
  }
  std::lock_guard lock(mutex_);
  Port& p = port(number);
  p.fault = fault;
  p.fault_position = bit_position;
  if (p.device) {
    p.device->set_fault(fault, bit_position);
    if (p.adapter) {
      p.adapter->follow(*p.device);
    }
  }
}

std::vector<Violation> VirtualBackend::violations(int number) {
  if (!valid(number)) {
    return {};
  }
  std::lock_guard lock(mutex_);
  const Port& p = port(number);
  return p.device ? p.device->violations() : std::vector<Violation>{};
}

bool VirtualBackend::timing_violated() {
  std::lock_guard lock(mutex_);
  for (const Port& p : ports_) {
    if (p.device && !p.device->violations().empty()) {
      return true;
    }
  }
  return false;
}

bool VirtualBackend::drive_clock(int number, bool high) {
  return change(number, true, high);
}

bool VirtualBackend::drive_data(int number, bool high) {
  return change(number, false, high);
}

bool VirtualBackend::change(int number, bool clock, bool high) {
  const Time begun = pacer_.now();
  Time reaches = begun;
  {
    std::lock_guard lock(mutex_);
    Port& p = port(number);
    before_line_call(p, begun);
    reaches = p.adapter->call_end(begun);
  }
  // Outside the lock: a test may look at the device meanwhile.
  let_pass(reaches);
  std::lock_guard lock(mutex_);
  Port& p = port(number);
  if (p.device && p.device->port_gone()) {
    return false;
  }
  if (p.device) {
    clock ? p.adapter->clock(*p.device, high, reaches) : p.adapter->data(*p.device, high, reaches);
  }
  after_line_call(p);
  return true;
}

std::optional<bool> VirtualBackend::sense(int number) {
  const Time begun = pacer_.now();
  Adapter::Status status{false, begun};
  {
    std::lock_guard lock(mutex_);
    Port& p = port(number);
    before_line_call(p, begun);
    if (p.device && p.device->port_gone()) {
      return std::nullopt;
    }
    if (p.device) {
      status = p.adapter->status(*p.device, begun);
    } else if (p.adapter->timing().status_requested()) {
      status.returned = p.adapter->call_end(begun);
    }
  }
  let_pass(status.returned);
  return status.cts;
}

void VirtualBackend::let_pass(Time until) {
  if (pass_) {
    pass_(until);
    return;
  }
  // The pacer's clock need not be the standard library's steady one.
  const Time now = pacer_.now();
  if (until > now) {
    std::this_thread::sleep_for(until - now);
  }
}

void VirtualBackend::release(int number) {
  std::lock_guard lock(mutex_);
  Port& p = port(number);
  p.held = false;
  p.lock.reset();
  p.adapter.reset();
}

void VirtualBackend::before_line_call(Port& p, Time now) {
  if (!state_file_) {
    return;
  }
  if (p.device) {
    p.device->advance(now);
    if (p.device->in_exchange()) {
      return;
    }
  }
  refresh_from_file(now);
}

void VirtualBackend::after_line_call(Port& p) {
  if (state_file_ && p.device && p.device->revision() != p.saved_revision) {
    save();
  }
}

void VirtualBackend::refresh_from_file(Time now) {
  const auto version = file_version();
  if (!version) {
    // Gone: nothing is left to lose, so the next change writes a new one.
    known_version_.reset();
    unreadable_.clear();
    return;
  }
  if (version == known_version_) {
    return;
  }
  // Remembered even when the file is damaged, so that it is not read again
  // on every line call; what the devices hold then stays as it is.
  known_version_ = version;
  read_file(now);
}

void VirtualBackend::save() {
  // What could not be read may still be mended by hand; a save would lose it.
  if (!state_file_ || !unreadable_.empty()) {
    return;
  }
  SavedState state;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    Port& p = ports_[i];
    if (p.device) {
      state[i] = SavedDevice{p.device->image(), wall_time(p.device->second_began())};
      // A failed write is not retried on every line call; the next change
      // writes again.
      p.saved_revision = p.device->revision();
    }
  }
  if (write_state_file(*state_file_, state)) {
    known_version_ = file_version();
  }
}

std::optional<StateFileVersion> VirtualBackend::file_version() const {
  return state_file_ ? state_file_version(*state_file_) : std::nullopt;
}

VirtualBackend::Time VirtualBackend::steady_time(WallTime wall) const {
  return steady_origin_ + std::chrono::duration_cast<Time::duration>(wall - wall_origin_);
}

VirtualBackend::WallTime VirtualBackend::wall_time(Time steady) const {
  return wall_origin_ + std::chrono::duration_cast<WallTime::duration>(steady - steady_origin_);
}

}  // namespace virtualtimer
