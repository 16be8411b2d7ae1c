/*
 * Turns adapter model text into timing figures and applies them to the line calls made on a
 * DeviceModel. Each line change goes to the device at once and, while a second copy of the device
 * exists, is queued for that copy too. A status read that does not ask the adapter replays the
 * queue up to the adapter's last sample and reads CTS from the copy. follow() makes or drops the
 * copy, so reports lag only once it has run, and it must run again after the device is changed by
 * other means.
 */
#include "virtualtimer/adapter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace virtualtimer {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Duration = AdapterTiming::Duration;

// A USB full-speed frame is a millisecond, and a control request takes one
// or two of them: each line change, and a status read asked of the chip.
constexpr AdapterTiming kBusCalls{.latency = milliseconds(1), .jitter = microseconds(500)};

struct NamedModel {
  std::string_view name;
  AdapterTiming timing;
};

// Figures left out are zero, and that decides how status is read: "request" has neither stale nor
// poll, so a read costs a call, while "polling" has poll alone and answers at once.
const NamedModel kModels[] = {
    {"direct", {}},
    {"request", kBusCalls},
    {"interrupt",
     {.latency = kBusCalls.latency,
      .jitter = kBusCalls.jitter,
      .stale = milliseconds(1),
      .poll = milliseconds(1)}},
    {"polling",
     {.latency = kBusCalls.latency, .jitter = kBusCalls.jitter, .poll = milliseconds(4)}},
    {"packets",
     {.latency = kBusCalls.latency,
      .jitter = kBusCalls.jitter,
      .stale = milliseconds(1),
      .poll = milliseconds(16)}},
    {"acm", {.latency = kBusCalls.latency, .jitter = kBusCalls.jitter, .cts_always_high = true}},
};

}  // namespace

std::optional<Duration> parse_duration(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", and nan would pass the comparison with 0.
  if (error != std::errc() || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  double nanoseconds_per_unit = 0;
  if (unit == "ms") {
    nanoseconds_per_unit = 1e6;
  } else if (unit == "us") {
    nanoseconds_per_unit = 1e3;
  } else if (unit.empty() && value == 0) {
    return Duration::zero();
  } else {
    return std::nullopt;
  }
  // A minute is far past anything the device would wait for.
  if (value * nanoseconds_per_unit > 60e9) {
    return std::nullopt;
  }
  // The limit above keeps the product within what llround can return; "1.5ms" gives 1.5 * 1e6 =
  // 1500000 ns.
  return Duration(std::llround(value * nanoseconds_per_unit));
}

namespace {

std::string format_duration(Duration duration) {
  const auto micros = std::chrono::duration_cast<microseconds>(duration).count();
  if (micros % 1000 == 0) {
    return std::to_string(micros / 1000) + "ms";
  }
  return std::to_string(micros) + "us";
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    // On the last part `at` is npos, and substr cuts the oversized length to what is left. Empty
    // text yields one empty part, which parse_adapter() refuses for want of a '='.
    parts.push_back(text.substr(from, at - from));
    if (at == std::string_view::npos) {
      return parts;
    }
    from = at + 1;
  }
}

}  // namespace

std::optional<AdapterTiming> parse_adapter(std::string_view text) {
  for (const NamedModel& model : kModels) {
    if (text == model.name) {
      return model.timing;
    }
  }
  AdapterTiming timing;
  std::vector<std::string_view> seen;
  for (const std::string_view part : split(text, ',')) {
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = part.substr(0, equals);
    const std::optional<Duration> value = parse_duration(part.substr(equals + 1));
    Duration* field = key == "latency"  ? &timing.latency
                      : key == "jitter" ? &timing.jitter
                      : key == "stale"  ? &timing.stale
                      : key == "poll"   ? &timing.poll
                                        : nullptr;
    // One bad part refuses the whole text, and so does a repeated key: "stale=3ms,stale=1ms" gives
    // nothing rather than the later figure.
    if (field == nullptr || !value || std::ranges::find(seen, key) != seen.end()) {
      return std::nullopt;
    }
    seen.push_back(key);
    *field = *value;
  }
  return timing;
}

std::string format_adapter(const AdapterTiming& timing) {
  // The custom form has no key for this flag, so only the name can carry it.
  if (timing.cts_always_high) {
    return "acm";
  }
  return "latency=" + format_duration(timing.latency) + ",stale=" + format_duration(timing.stale) +
         ",jitter=" + format_duration(timing.jitter) + ",poll=" + format_duration(timing.poll);
}

Adapter::Adapter(const AdapterTiming& timing, Time opened, std::uint32_t seed)
    : timing_(timing), random_(seed) {
  // The adapter's sampling began at some moment before the port opened.
  poll_origin_ = opened;
  if (timing_.poll > Duration::zero()) {
    // Both ends of the distribution are included, hence the - 1: a 4 ms poll puts the origin 0 to
    // 3999999 ns before opening, always less than one period.
    poll_origin_ -= Duration(
        std::uniform_int_distribution<Duration::rep>(0, timing_.poll.count() - 1)(random_));
  }
}

// Only computes the time and does not wait. With 1 ms latency and 0.5 ms jitter the call returns 1
// to 1.5 ms after `begun`.
Adapter::Time Adapter::call_end(Time begun) {
  Duration took = timing_.latency;
  if (timing_.jitter > Duration::zero()) {
    took +=
        Duration(std::uniform_int_distribution<Duration::rep>(0, timing_.jitter.count())(random_));
  }
  return begun + took;
}

void Adapter::clock(DeviceModel& device, bool high, Time at) {
  device.clock(high, at);
  if (reported_) {
    unreported_.push_back({true, high, at});
  }
}

void Adapter::data(DeviceModel& device, bool high, Time at) {
  device.data(high, at);
  // Shares one queue with clock(), because the device judges a data change by the clock level of
  // that moment, so their order must survive the replay.
  if (reported_) {
    unreported_.push_back({false, high, at});
  }
}

Adapter::Time Adapter::reported_at(Time at) const {
  Time sampled = at - timing_.stale;
  if (timing_.poll > Duration::zero()) {
    // The last of the adapter's samples before then.
    const Duration since = sampled - poll_origin_;
    // With a 16 ms poll, 19 ms past the origin goes back by 19 % 16 = 3 to 16. Before the origin %
    // gives a negative remainder, so the poll is added: -1 becomes 15, and the sample is at -16.
    sampled = poll_origin_ + since - ((since % timing_.poll) + timing_.poll) % timing_.poll;
  }
  return sampled;
}

Adapter::Status Adapter::status(DeviceModel& device, Time at) {
  if (timing_.cts_always_high) {
    return {true, at};
  }
  if (timing_.status_requested() || !reported_) {
    return {device.cts(at), timing_.status_requested() ? call_end(at) : at};
  }
  // The device as it stood when the adapter sampled the level it last
  // reported: the same device, moved on by the same changes, up to then.
  const Time sampled = reported_at(at);
  while (!unreported_.empty() && unreported_.front().at <= sampled) {
    const Change& change = unreported_.front();
    if (change.clock) {
      reported_->clock(change.high, change.at);
    } else {
      reported_->data(change.high, change.at);
    }
    unreported_.pop_front();
  }
  // Soon after follow() this can lie before the copy's last call; the device then counts it as
  // that last call.
  const bool level = reported_->cts(sampled);
  // The copy sees the same edges as the device and would record the same violations a second time.
  reported_->clear_violations();
  return {level, at};
}

void Adapter::follow(const DeviceModel& device) {
  // The copy taken below already contains these changes; replaying them would apply them twice.
  unreported_.clear();
  if (timing_.status_requested()) {
    reported_.reset();
    return;
  }
  reported_.emplace(device);
  reported_->clear_violations();
}

}  // namespace virtualtimer
