#include "doctor/doctor.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "doctor/doctor_probe.h"
#include "doctor/report.h"
#include "exchange/operations.h"
#include "lanvik.h"
#include "lanvik/internal/protocol.h"
#include "lanvik/internal/status_age.h"
#include "model/port_list.h"
#include "shared/progress_line.h"
#include "shared/run_exchange.h"

namespace timerctl::doctor {
namespace {

namespace fs = std::filesystem;
using Milliseconds = lanvik::Cost::Milliseconds;
using shared::Streams;

// Line calls that add more than this share to a read's fixed waits make the
// port worth a warning: it works, but every exchange takes much longer.
constexpr double kSlowShare = 0.25;

constexpr std::string_view kModemManagerFix =
    "keep it off the port with ENV{ID_MM_DEVICE_IGNORE}=\"1\" in a udev rule (see HARDWARE in man "
    "timerctl), "
    "or stop it: sudo systemctl stop ModemManager";

// ---- The port, through the library -----------------------------------------

// COM n as the library timerctl runs with opens it: doctor touches the
// device only through the library's calls, so that it looks at the port the
// library drives (the virtual timer's, under its drop-in) and at no other.
// Closed again when doctor is done.
class LibraryPort {
 public:
  LibraryPort(int port, const DoctorSystem& system) {
    errno = 0;
    const std::int32_t result = system.open_port ? system.open_port(port) : cominit(port);
    error_ = result == 0 ? 0 : (errno != 0 ? errno : EIO);
  }
  ~LibraryPort() {
    if (error_ == 0) {
      comclose();
    }
  }
  LibraryPort(const LibraryPort&) = delete;
  LibraryPort& operator=(const LibraryPort&) = delete;

  bool open() const { return error_ == 0; }
  int error() const { return error_; }

 private:
  int error_ = 0;
};

// The timer asked for its loads, as every command asks: a stall the
// computer caused tried again, kTries in all; the last try timed.
struct Asked {
  bool answered = false;
  int error = 0;  // errno after the last try, 0 when it answered
  int tries = 0;
  Milliseconds took{0};
  std::array<std::uint8_t, 4> loads{};
};

Asked AskTimer(const DoctorSystem& system) {
  const auto now = [&system] {
    return system.clock ? system.clock() : std::chrono::steady_clock::now().time_since_epoch();
  };
  Asked asked;
  do {
    asked.loads = {};
    errno = 0;
    const std::chrono::nanoseconds start = now();
    const std::int32_t result =
        getstate(&asked.loads[0], &asked.loads[1], &asked.loads[2], &asked.loads[3]);
    const int error = errno;
    asked.took = now() - start;
    asked.answered = result == 0;
    asked.error = asked.answered ? 0 : (error != 0 ? error : EIO);
    ++asked.tries;
  } while (asked.error == ETIMEDOUT && asked.tries < exchange::kTries);
  return asked;
}

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// A line call: microseconds on a built-in port, milliseconds on many USB
// adapters.
std::string CallTime(Milliseconds duration) {
  return duration.count() < 1.0 ? Fixed(duration.count() * 1000.0, 1) + " µs"
                                : Fixed(duration.count(), 2) + " ms";
}

std::string Seconds(Milliseconds duration) {
  return Fixed(duration.count() / 1000.0, 2) + " s";
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!part.empty()) {
      text += (text.empty() ? "" : separator) + part;
    }
  }
  return text;
}

std::string FileKind(const struct stat& status) {
  if (S_ISREG(status.st_mode)) {
    return "a regular file";
  }
  if (S_ISDIR(status.st_mode)) {
    return "a folder";
  }
  if (S_ISBLK(status.st_mode)) {
    return "a block device";
  }
  return "no device";
}

// The serial devices a user may have meant, as the user sees them.
std::vector<std::string> SerialCandidates(const fs::path& dev) {
  std::set<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dev, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ttyUSB") || name.starts_with("ttyACM") || name.starts_with("com")) {
      names.insert("/dev/" + name);
    }
  }
  return {names.begin(), names.end()};
}

// Who a process holding the port is, and how to make it let go.
struct HolderAdvice {
  std::string what;
  std::string fix;
};

HolderAdvice Advise(const Holder& holder, const std::string& tty) {
  static const std::set<std::string_view> kTerminals = {
      "minicom", "picocom", "screen",   "cu",       "tio",     "putty",
      "gtkterm", "cutecom", "moserial", "microcom", "miniterm"};
  const std::string& name = holder.name;
  if (name == "ModemManager") {
    return {"which probes serial ports for modems", std::string(kModemManagerFix)};
  }
  if (name.ends_with("getty")) {
    return {"a login prompt on this port",
            "turn it off: sudo systemctl disable --now serial-getty@" + tty + ".service"};
  }
  if (name == "brltty") {
    return {"the braille display driver, which takes USB serial adapters",
            "remove it unless a braille display is used: sudo apt remove brltty"};
  }
  if (name == "timer") {
    return {"the timer program, which holds its port while it runs",
            "close it, or choose this port only in one program"};
  }
  if (name == "timerctl") {
    return {"another timerctl", "let it finish"};
  }
  if (kTerminals.contains(name)) {
    return {"a terminal program", "close it"};
  }
  return {"", "close " + name};
}

// "agetty (pid 812, a login prompt on this port)", and the fixes.
std::pair<std::string, std::string> DescribeHolders(const std::vector<Holder>& holders,
                                                    const std::string& tty, json& details) {
  std::vector<std::string> who;
  std::vector<std::string> fixes;
  for (const Holder& holder : holders) {
    const HolderAdvice advice = Advise(holder, tty);
    who.push_back(holder.name + " (pid " + std::to_string(holder.pid) +
                  (advice.what.empty() ? "" : ", " + advice.what) + ")");
    if (std::ranges::find(fixes, advice.fix) == fixes.end()) {
      fixes.push_back(advice.fix);
    }
    details["holders"].push_back({{"pid", holder.pid}, {"name", holder.name}});
  }
  return {Joined(who, ", "), Joined(fixes, "; ")};
}

// ---- The checks -----------------------------------------------------------

// What is said of a finding of this machine's that the library's open
// contradicts: the library in use does not drive that device.
std::string NotDriven(int port, const std::string& device) {
  return "; the library opened " + model::PortName(port) + " all the same, so it does not drive " +
         device + " (as the virtual timer's does not)";
}

// 1. Which device the port is, and that it is one. Nothing when it is none,
// and the rest of the machine's checks are about nothing then.
std::optional<struct stat> DeviceCheck(int port, const std::optional<PortDevice>& device,
                                       const DoctorSystem& system, const LibraryPort& library,
                                       Report& report) {
  Check check("device");
  if (!device) {
    check.result = Result::failed;
    check.message = model::PortName(port) + " names no port";
    check.fix = "give --port 1 for COM1, 2 for COM2 and so on";
    report.Add(std::move(check));
    return std::nullopt;
  }
  std::string named = model::PortName(port) + " is " + device->name;
  for (const std::string& link : device->links) {
    named += " → " + link;
  }
  if (device->name != device->named) {
    named += " (there is no " + device->named + ")";
  }
  check.details = {{"device", device->name}, {"links", device->links}};

  struct stat status {};
  if (::stat(device->path.c_str(), &status) != 0) {
    if (library.open()) {
      check.result = Result::warning;
      check.message = named + ", which does not exist" + NotDriven(port, device->name);
      report.Add(std::move(check));
      return std::nullopt;
    }
    const std::vector<std::string> candidates = SerialCandidates(system.dev);
    check.result = Result::failed;
    check.message = named + ", which does not exist";
    check.fix = (candidates.empty() ? "connect the adapter, or choose the port the timer is on"
                                    : "serial devices here: " + Joined(candidates, ", ")) +
                "; a USB adapter gets the name " + device->named +
                " from a udev rule (see HARDWARE in man timerctl)";
    report.Add(std::move(check));
    return std::nullopt;
  }
  if (!S_ISCHR(status.st_mode)) {
    if (library.open()) {
      check.result = Result::warning;
      check.message = named + ", which is " + FileKind(status) + ", not a character device" +
                      NotDriven(port, device->name);
      report.Add(std::move(check));
      return std::nullopt;
    }
    check.result = Result::failed;
    check.message = named + ", which is " + FileKind(status) + ", not a character device";
    check.fix = "this is no serial port: " + device->named +
                " should be the adapter's device, or a link to it";
    report.Add(std::move(check));
    return std::nullopt;
  }
  check.message = named + ", a character device";
  report.Add(std::move(check));
  return status;
}

enum class Console { no, refused, not_driven };

// 2. Never the console: its lines belong to the kernel and to a login
// prompt, and opening it for the timer would toggle them. The library
// refuses it before opening it; one that opened the port all the same
// drives some other port.
Console ConsoleCheck(int port, const PortDevice& device, const std::string& tty,
                     const DoctorSystem& system, const LibraryPort& library, Report& report) {
  Check check("console");
  check.details["kernel_name"] = tty;
  const std::optional<std::string> reason = ConsoleReason(tty, system);
  if (!reason) {
    check.message = tty + " is not the system console";
    report.Add(std::move(check));
    return Console::no;
  }
  const std::string is =
      device.name + " (" + tty + ") is this machine's system console: " + *reason;
  if (library.open()) {
    check.result = Result::warning;
    check.message = is + NotDriven(port, device.name);
    report.Add(std::move(check));
    return Console::not_driven;
  }
  check.result = Result::failed;
  check.message = is + "; it was not opened";
  check.fix = "choose another port: the kernel's messages and a login prompt use this one";
  report.Add(std::move(check));
  return Console::refused;
}

// How a USB serial driver reaches the modem lines, as far as it is known:
// every line change is a request to the adapter (about a millisecond); a
// status read is one too, or is answered from what the adapter last
// reported over its interrupt endpoint.
enum class StatusRead { asked, reported, unknown };

StatusRead StatusReadOf(const std::string& driver) {
  static const std::set<std::string_view> kAsking = {"ftdi_sio", "cp210x"};
  static const std::set<std::string_view> kReporting = {"pl2303", "ch341"};
  if (kAsking.contains(driver)) {
    return StatusRead::asked;
  }
  return kReporting.contains(driver) ? StatusRead::reported : StatusRead::unknown;
}

// What is known of a USB adapter's timing, for the adapter check; a warning
// when its reports of CTS may be older than the library can wait for, and a
// failure for a class of adapter that carries no CTS at all.
void DescribeTiming(const Adapter& adapter, Check& check) {
  constexpr double kLongestHoldMs =
      std::chrono::duration<double, std::milli>(lanvik::StatusAge::kLongestHold).count();
  if (adapter.driver == "cdc_acm") {
    check.details["status_read"] = "none";
    check.message +=
        "; a USB CDC-ACM port (cdc_acm) always reports CTS set, whatever the line does: it "
        "cannot drive the timer";
    check.result = Result::failed;
    check.fix =
        "use an adapter with an FTDI, CP210x, PL2303 or CH340 chip that brings out DTR, RTS and "
        "CTS (CH343, CH9102 and microcontroller-based adapters are of the CDC-ACM class too)";
    return;
  }
  switch (StatusReadOf(adapter.driver)) {
    case StatusRead::asked:
      check.details["status_read"] = "asked";
      check.message +=
          "; each line change and each status read is a USB request of about 1 ms, and CTS is "
          "read as it stands";
      return;
    case StatusRead::reported: {
      check.details["status_read"] = "reported";
      std::string age = "a few milliseconds";
      if (adapter.report_interval_ms) {
        check.details["report_interval_ms"] = *adapter.report_interval_ms;
        // A report waits for the host's next poll, and reaches the driver a
        // millisecond or so after it.
        age = "up to " + Fixed(*adapter.report_interval_ms + 1, 0) + " ms";
      }
      check.message +=
          "; each line change is a USB request of about 1 ms, and CTS comes from the "
          "adapter's reports, " +
          age +
          " old: the library learns their age from each exchange's first byte and holds the "
          "clock that much longer before each bit it reads, up to " +
          Fixed(kLongestHoldMs, 0) + " ms";
      if (adapter.report_interval_ms && *adapter.report_interval_ms + 1 > kLongestHoldMs / 2 &&
          check.result == Result::passed) {
        check.result = Result::warning;
        check.fix =
            "its reports can be older than the library can wait for, and reads may then fail: "
            "use an adapter whose driver asks for CTS (an FTDI or CP210x chip)";
      }
      return;
    }
    case StatusRead::unknown:
      check.details["status_read"] = "unknown";
      check.message += "; how old the CTS this driver reports is, is not known here";
      return;
  }
}

// 3. The adapter behind the port, as far as /sys knows it.
void AdapterCheck(const std::string& tty, dev_t rdev, const DoctorSystem& system, Report& report) {
  const Adapter adapter = ReadAdapter(tty, rdev, system);
  Check check("adapter");
  if (adapter.driver.empty()) {
    check.message = "/sys tells nothing about " + tty + ": no USB adapter known there";
    report.Add(std::move(check));
    return;
  }
  check.details = {{"driver", adapter.driver}};
  if (adapter.vendor.empty()) {
    check.message = "a built-in port (driver " + adapter.driver + "), no USB adapter";
    report.Add(std::move(check));
    return;
  }
  check.details["vendor_id"] = adapter.vendor;
  check.details["product_id"] = adapter.product;
  check.details["manufacturer"] = adapter.maker;
  check.details["product"] = adapter.model;
  const std::string names = Joined({adapter.maker, adapter.model}, " ");
  check.message = "USB adapter, driver " + adapter.driver + ", " + adapter.vendor + ":" +
                  adapter.product + (names.empty() ? "" : " (" + names + ")");
  if (adapter.latency_ms) {
    check.details["latency_timer_ms"] = *adapter.latency_ms;
    check.message += ", latency timer " + std::to_string(*adapter.latency_ms) + " ms (" +
                     adapter.latency_file + ")";
  }
  DescribeTiming(adapter, check);
  report.Add(std::move(check));
}

std::string OpenFailure(int error, const PortDevice& device, const std::string& tty,
                        const std::vector<Holder>& holders, Check& check) {
  switch (error) {
    case EACCES:
    case EPERM: {
      const GroupFacts facts = GroupFactsFor(device.path);
      check.details["group"] = facts.group;
      check.fix = AccessFix(facts, device.name);
      return device.name + " does not open: no access" +
             (facts.group.empty() ? "" : " (its group is " + facts.group + ")");
    }
    case EBUSY:
    case EWOULDBLOCK: {
      if (holders.empty()) {
        check.fix = "close the program that holds it; sudo fuser -v " + device.name + " names it";
        return device.name + " is held by another program";
      }
      auto [who, fixes] = DescribeHolders(holders, tty, check.details);
      check.fix = fixes;
      return device.name + " is held by " + who;
    }
    case EIO:
    case ENXIO:
    case ENODEV:
      check.fix = "choose the port the timer's cable is on";
      return device.name + " does not open (" + std::strerror(error) +
             "): there is no port behind it";
    default:
      check.fix = "choose the port the timer's cable is on";
      return device.name + " does not open: " + std::strerror(error);
  }
}

// The machine's device the library opened, with what is known of it;
// none when the library drives none of this machine's devices.
struct MachinePort {
  const PortDevice& device;
  const std::string& tty;
  const struct stat& status;
};

// 4. Whether the library opens the port for this user, and whether anyone
// else has it.
bool AccessCheck(int port, const std::optional<MachinePort>& machine, const DoctorSystem& system,
                 const LibraryPort& library, Report& report) {
  Check check("access");
  const std::string name = model::PortName(port);
  check.details["opened"] = library.open();
  if (!machine) {
    // Only the library knows its port: nothing of this machine's to look at.
    check.message = "the library opened " + name;
    report.Add(std::move(check));
    return true;
  }
  const PortDevice& device = machine->device;
  const std::vector<Holder> holders = Holders(device.path, system);
  if (!library.open()) {
    check.details["error"] = std::strerror(library.error());
    check.result = Result::failed;
    check.message = OpenFailure(library.error(), device, machine->tty, holders, check);
    report.Add(std::move(check));
    return false;
  }

  std::vector<std::string> problems;
  std::vector<std::string> fixes;
  bool modemManagerHolds = false;
  if (!holders.empty()) {
    auto [who, holderFixes] = DescribeHolders(holders, machine->tty, check.details);
    problems.push_back("but " + who + " has it open too, and may change its lines");
    fixes.push_back(holderFixes);
    modemManagerHolds = std::ranges::any_of(
        holders, [](const Holder& holder) { return holder.name == "ModemManager"; });
  }
  const bool modemManager = ModemManagerRuns(system);
  const bool ignored = ModemManagerIgnores(machine->status.st_rdev, system);
  check.details["modem_manager_runs"] = modemManager;
  check.details["modem_manager_ignores_port"] = ignored;
  if (modemManager && !ignored && !modemManagerHolds) {
    problems.push_back("but ModemManager runs and may probe it, which toggles its lines");
    fixes.emplace_back(kModemManagerFix);
  }
  check.message = device.name + " opens for reading and writing";
  if (problems.empty()) {
    check.message += ", and no other program has it open";
  } else {
    check.result = Result::warning;
    check.message += ", " + Joined(problems, "; ");
    check.fix = Joined(fixes, "; ");
  }
  report.Add(std::move(check));
  return true;
}

// 5. Whether the line calls work, and how fast: every line call of an
// exchange adds its time to the fixed waits, and the one read made shows
// how much.
void LinesCheck(int port, const Asked& asked, Report& report) {
  Check check("lines");
  const std::string name = model::PortName(port);
  if (asked.error == EIO) {
    check.result = Result::failed;
    check.details["error"] = std::strerror(asked.error);
    check.message = "the line calls fail on " + name + ": " + std::strerror(asked.error);
    check.fix =
        "it has no modem lines (a pseudo-terminal, or a device that only passes data), or it "
        "went away: choose the port the timer's adapter is on";
    report.Add(std::move(check));
    return;
  }
  if (!asked.answered) {
    check.message = "the line calls work; with no answer, their time is not known";
    report.Add(std::move(check));
    return;
  }
  const lanvik::Cost head = lanvik::kGetHeadCost;
  const Milliseconds beyond = std::max(asked.took - Milliseconds(head.waits), Milliseconds(0));
  const Milliseconds perCall = beyond / head.line_calls;
  const lanvik::Cost read = lanvik::kGetAllCost;
  const lanvik::Cost write = lanvik::kSetAllCost;
  check.details = {{"status_read_ms", asked.took.count()},
                   {"line_call_ms", perCall.count()},
                   {"read_all_ms", read.on(perCall).count()},
                   {"write_all_ms", write.on(perCall).count()}};
  check.message = "the line calls work: one takes " + CallTime(perCall) +
                  ", from a status read of " + Seconds(asked.took) + " (its fixed waits " +
                  Seconds(head.waits) + "); reading everything takes about " +
                  Seconds(read.on(perCall)) + " here, writing everything about " +
                  Seconds(write.on(perCall));
  if (read.line_calls * perCall > kSlowShare * Milliseconds(read.waits)) {
    check.result = Result::warning;
    check.fix = "this port is slow to change its lines (the fixed waits alone are " +
                Seconds(read.waits) + " and " + Seconds(write.waits) +
                "); exchanges work, only slower: a built-in port or a PCI serial card is faster";
  }
  report.Add(std::move(check));
}

// 6. The answer to that read, as every command gets one.
bool AnswerCheck(int port, const Asked& asked, Report& report) {
  const std::string name = model::PortName(port);
  Check check("answer");
  check.details["tries"] = asked.tries;
  if (!asked.answered) {
    check.result = Result::failed;
    check.details["error"] = std::strerror(asked.error);
    check.message = "no valid answer from the timer on " + name;
    check.fix = asked.error == ENXIO || asked.error == 0
                    ? "the timer is not powered, not on this port, or the adapter does not bring "
                      "out DTR, RTS and CTS (one wired for TX, RX and ground only cannot reach it)"
                    : shared::WhyNoValidAnswer(port, asked.error, asked.tries);
    report.Add(std::move(check));
    return false;
  }
  std::vector<std::string> states;
  for (std::size_t i = 0; i < asked.loads.size(); ++i) {
    states.push_back(std::to_string(i + 1) + (asked.loads[i] != 0 ? " on" : " off"));
    check.details["loads"].push_back(asked.loads[i] != 0);
  }
  check.message = "the timer answered on " + name + ", loads " + Joined(states, ", ");
  report.Add(std::move(check));
  return true;
}

int DoctorCommand(int port, bool json, const DoctorSystem& system, const Streams& io) {
  Report report(io.out, json, port);
  // Opened first: whether the library drives the device this machine has
  // for the port shows in what it did.
  const LibraryPort library(port, system);
  const std::optional<PortDevice> device = ResolvePort(port, system);
  const std::optional<struct stat> status = DeviceCheck(port, device, system, library, report);
  if (!status && !library.open()) {
    return report.Finish(false);
  }
  std::string tty;
  std::optional<MachinePort> machine;
  if (status) {
    report.Device(device->name);
    tty = KernelName(*device, status->st_rdev, system);
    const Console console = ConsoleCheck(port, *device, tty, system, library, report);
    if (console == Console::refused) {
      return report.Finish(false);
    }
    if (console == Console::no) {
      AdapterCheck(tty, status->st_rdev, system, report);
      machine.emplace(MachinePort{*device, tty, *status});
    }
  }
  if (!AccessCheck(port, machine, system, library, report)) {
    return report.Finish(false);
  }
  Asked asked;
  {
    shared::ProgressLine progress(io.err, io.environment.progress,
                                  "asking the timer on " + model::PortName(port),
                                  lanvik::kGetHeadCost.waits);
    asked = AskTimer(system);
  }
  LinesCheck(port, asked, report);
  return report.Finish(AnswerCheck(port, asked, report));
}

struct DoctorOptions {
  shared::PortOption port;
  bool json = false;
};

}  // namespace

shared::Command AddDoctorCommand(CLI::App& app, DoctorSystem machine) {
  const auto options = std::make_shared<DoctorOptions>();
  CLI::App* doctor =
      app.add_subcommand("doctor", "find out why the timer does not answer, and how to fix it");
  shared::AddPort(doctor, options->port);
  doctor->add_flag("--json", options->json, "Print the checks as one JSON object, for scripts.");
  return {doctor, [options, machine = std::move(machine)](const Streams& io) {
            return shared::OnPort(options->port, io, [&](int port) {
              return DoctorCommand(port, options->json, machine, io);
            });
          }};
}

}  // namespace timerctl::doctor
