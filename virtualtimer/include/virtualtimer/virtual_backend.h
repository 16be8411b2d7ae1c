#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lanvik/internal/line.h"
#include "virtualtimer/adapter.h"
#include "virtualtimer/device_model.h"
#include "virtualtimer/state_file.h"

namespace virtualtimer {

// Four virtual ports, COM1-COM4, each with a virtual timer or with nothing
// attached, driven on the time of the pacer it is given, each behind an
// adapter model (direct unless set). A port opens once at a time; other
// numbers do not open. Its devices can live in a state file; then a port is
// held across processes too, by a lock beside the file (a second open fails
// with errno EBUSY), and a file that cannot be read is never written over:
// no port opens (errno EIO, a line on standard error) until it can be read
// or is gone.
//
// Thread-safe: the port a library operation drives and the calls a test
// makes to look at or change a device may come from different threads.
class VirtualBackend final : public lanvik::Backend {
 public:
  static constexpr int kPorts = 4;
  using Time = DeviceModel::Time;
  using WallTime = std::chrono::system_clock::time_point;

  // How the time a line call takes on an adapter passes until the pacer's
  // clock shows `until`: on virtual time the clock is moved on; empty, the
  // thread sleeps, on real time.
  using TimePasses = std::function<void(Time until)>;

  // Ports as at load (see reset), `wall_now` being the computer's time now.
  VirtualBackend(lanvik::Pacer& pacer, WallTime wall_now, TimePasses pass = {});

  lanvik::Pacer& pacer() override { return pacer_; }
  std::unique_ptr<lanvik::Line> open(int number) override;

  // Every port as at load: COM1 has a new device, its clock the local time
  // of `wall_now`, COM2-COM4 nothing attached; no faults, no violations.
  // Keeps the state file in use.
  void reset(WallTime wall_now);
  // Keeps the devices in `path` from now on (none: in memory only): reads
  // them from it (a missing file gives the ports as at load) and writes it
  // after every change a host or a test makes to a device.
  void use_state_file(std::optional<std::filesystem::path> path);
  // The adapter the ports opened from now on sit behind; none when its
  // model could not be read, and then no port opens, so that a mistyped
  // model is not taken for a direct port.
  void set_adapter(std::optional<AdapterTiming> timing);

  // All zero when nothing is attached.
  Image device_image(int port);
  void set_device_image(int port, const Image& image);
  void set_fault(int port, Fault fault, int bit_position);
  // Another program holds COM `port`: it does not open here meanwhile.
  void hold_elsewhere(int port, bool held);
  std::vector<Violation> violations(int port);
  bool timing_violated();

  // The lines of an open port; each call fails (false, nothing) once the
  // port vanished.
  bool drive_clock(int port, bool high);
  bool drive_data(int port, bool high);
  std::optional<bool> sense(int port);
  void release(int port);

 private:
  struct Port {
    std::optional<DeviceModel> device;
    Fault fault = Fault::none;
    int fault_position = 0;
    bool held = false;
    // Held while open with a state file in use.
    std::unique_ptr<PortLock> lock;
    bool held_elsewhere = false;
    std::uint64_t saved_revision = 0;
    std::optional<Adapter> adapter;  // while the port is open
    std::uint32_t opens = 0;
  };
  // Identifies one version of the state file on disk.
  static bool valid(int port) { return port >= 1 && port <= kPorts; }
  Port& port(int number) { return ports_[static_cast<std::size_t>(number - 1)]; }

  Time steady_time(WallTime wall) const;
  WallTime wall_time(Time steady) const;
  void reset_locked(WallTime wall_now);
  void attach(Port& port, const Image& image, Time second_began);
  // Around every line call: picks up a file someone else changed while the
  // device is between exchanges, and writes back what the host changed.
  void before_line_call(Port& port, Time now);
  void after_line_call(Port& port);
  // Attaches the devices the file lists; leaves the other ports as they are.
  void load(const SavedState& state, Time now);
  void refresh_from_file(Time now);
  void read_file(Time now);
  void save();
  std::optional<StateFileVersion> file_version() const;

  // A line change through the port's adapter: the call's time passes, then
  // the change reaches the device.
  bool change(int number, bool clock, bool high);
  void let_pass(Time until);

  lanvik::Pacer& pacer_;
  TimePasses pass_;
  std::optional<AdapterTiming> adapter_ = AdapterTiming{};
  std::mutex mutex_;
  std::array<Port, kPorts> ports_;
  // Maps the pacer's time to the computer's, for the clocks in the file.
  Time steady_origin_;
  WallTime wall_origin_;
  std::optional<std::filesystem::path> state_file_;
  std::optional<StateFileVersion> known_version_;
  // Why the state file could not be read, while it cannot.
  std::string unreadable_;
};

}  // namespace virtualtimer
