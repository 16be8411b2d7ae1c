#pragma once

// How the host's line calls reach a virtual timer: straight, as on a
// built-in port, or through a USB serial adapter, on which every call is a
// round trip on the bus and the CTS level a status read returns may be one
// the adapter reported a while ago. What each model stands for and where its
// figures come from: virtualtimer/README.md.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "virtualtimer/device_model.h"

namespace virtualtimer {

// Chooses the drop-in library's adapter model.
inline constexpr char kAdapterVariable[] = "LANVIK_VIRTUALTIMER_ADAPTER";

struct AdapterTiming {
  using Duration = std::chrono::nanoseconds;

  // The least time a line call takes: every line change, and a status read
  // that is a request to the adapter.
  Duration latency{0};
  // The most a call takes beyond `latency`, drawn at random for each call.
  Duration jitter{0};
  // How old the CTS level a status read returns is at least: the time its
  // report takes to reach the host.
  Duration stale{0};
  // How often the adapter samples CTS for its reports; 0 when it reports
  // every change. A report is then up to this much older than `stale`.
  Duration poll{0};
  // The port carries no CTS: a status read always says it is set, as USB
  // CDC-ACM adapters do.
  bool cts_always_high = false;

  // With neither `stale` nor `poll` a status read asks the adapter, takes a
  // call's time and returns the level of the moment it is made; otherwise
  // the driver answers at once from the adapter's last report.
  bool status_requested() const {
    return stale == Duration::zero() && poll == Duration::zero() && !cts_always_high;
  }

  bool operator==(const AdapterTiming&) const = default;
};

// A model by its name: "direct" (a built-in port: calls take no time, CTS
// of the moment), "request" (each call 1 ms and up to 0.5 ms more, status
// asked of the adapter), "interrupt" (the same calls, CTS reported on change
// through an endpoint polled every millisecond, 1-2 ms old), "polling" (the
// same calls, CTS sampled every 4 ms, up to 4 ms old), "packets" (the same
// calls, CTS from packets every 16 ms that take 1 ms to arrive, up to 17 ms
// old, as FTDI's Windows driver at its default latency timer), "acm" (the
// same calls, CTS always set, as a USB CDC-ACM adapter); or the custom form,
// "latency=1.5ms,stale=3ms,jitter=0.5ms" (also "poll="; each figure in ms
// or us, a key left out is 0). Nothing for anything else.
std::optional<AdapterTiming> parse_adapter(std::string_view text);

// A figure as the custom form gives it: "1.5ms", "500us", "0"; at most a
// minute.
std::optional<AdapterTiming::Duration> parse_duration(std::string_view text);

// The timing in the custom form, every key given (an `acm` model by its
// name).
std::string format_adapter(const AdapterTiming& timing);

// One adapter on one open port, between the host's line calls and the
// device. A call's change reaches the device as the call returns, and a
// status request reads CTS as the call begins: the least favourable ends of
// the call for a host that counts its waits from the return. Times are on
// the host's clock and come in order.
class Adapter {
 public:
  using Time = DeviceModel::Time;

  Adapter(const AdapterTiming& timing, Time opened, std::uint32_t seed);

  const AdapterTiming& timing() const { return timing_; }

  // When a call that begins at `begun` returns.
  Time call_end(Time begun);

  // A line change that reaches `device` at `at`.
  void clock(DeviceModel& device, bool high, Time at);
  void data(DeviceModel& device, bool high, Time at);
  // What a status read at `at` returns, and when the read returns.
  struct Status {
    bool cts;
    Time returned;
  };
  Status status(DeviceModel& device, Time at);

  // Someone changed the device without a line call (a new image, a fault):
  // the adapter's reports start again from it as it is now.
  void follow(const DeviceModel& device);

 private:
  struct Change {
    bool clock;  // else data
    bool high;
    Time at;
  };
  Time reported_at(Time at) const;

  AdapterTiming timing_;
  Time poll_origin_;
  std::minstd_rand random_;
  // The device as the adapter last reported it, moved on by the changes it
  // has not reported yet.
  std::optional<DeviceModel> reported_;
  std::deque<Change> unreported_;
};

}  // namespace virtualtimer
