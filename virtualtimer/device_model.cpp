#include "virtualtimer/device_model.h"

#include <algorithm>
#include <span>

#include "eventrules/event_rules.h"

namespace virtualtimer {
namespace {

constexpr std::uint8_t kMarker = 0xF5;
constexpr std::uint8_t kEndMark = 0x50;
constexpr std::size_t kOfsLoads = 1;
constexpr std::size_t kOfsSeconds = 5;
constexpr std::size_t kOfsMinutes = 6;
constexpr std::size_t kOfsHours = 7;
constexpr std::size_t kOfsWeekday = 8;
constexpr std::size_t kOfsEvents = 9;
constexpr std::size_t kOfsEndMark = 73;
constexpr std::size_t kHeadSize = 9;
constexpr std::size_t kImageSize = 74;

constexpr std::int64_t kDaySeconds = eventrules::kDaySeconds;
constexpr std::int64_t kWeekSeconds = eventrules::kWeekSeconds;

eventrules::Clock ClockOf(const Image& memory) {
  return {memory[kOfsWeekday], memory[kOfsHours], memory[kOfsMinutes], memory[kOfsSeconds]};
}

// A record of the violations is for finding the first few wrong edges; a
// host that gets every edge wrong would otherwise grow it without bound.
constexpr std::size_t kMaxViolations = 4096;

}  // namespace

DeviceModel::DeviceModel(const Image& image, Time second_began)
    : memory_(image),
      next_tick_(second_began + std::chrono::seconds(1)),
      last_call_(second_began),
      clock_changed_(second_began),
      data_changed_(second_began),
      bit_ready_(second_began) {}

Image DeviceModel::new_image(int weekday, int hours, int minutes, int seconds) {
  Image image;
  image.fill(0xFF);
  image[0] = kMarker;
  std::fill_n(image.begin() + kOfsLoads, 4, std::uint8_t{0});
  image[kOfsSeconds] = static_cast<std::uint8_t>(seconds);
  image[kOfsMinutes] = static_cast<std::uint8_t>(minutes);
  image[kOfsHours] = static_cast<std::uint8_t>(hours);
  image[kOfsWeekday] = static_cast<std::uint8_t>(weekday);
  image[kOfsEndMark] = kEndMark;
  return image;
}

void DeviceModel::replace_memory(const Image& image, Time second_began) {
  memory_ = image;
  next_tick_ = second_began + std::chrono::seconds(1);
  end_exchange();
}

void DeviceModel::set_fault(Fault fault, int bit_position) {
  fault_ = fault;
  fault_position_ = bit_position;
  port_gone_ = false;
}

// --- the clock and the events ---

void DeviceModel::advance(Time at) {
  settle(at);
}

DeviceModel::Time DeviceModel::settle(Time at) {
  at = std::max(at, last_call_);
  last_call_ = at;
  while (next_tick_ <= at) {
    const std::int64_t behind = (at - next_tick_) / std::chrono::seconds(1);
    // Events repeat every week, so after a long time away only the last
    // week decides the loads; the weeks before it only move the clock.
    if (behind > kWeekSeconds + kDaySeconds && clock_in_range()) {
      const std::int64_t skipped = behind - kWeekSeconds;
      skip_ticks(skipped);
      next_tick_ += std::chrono::seconds(skipped);
      continue;
    }
    tick();
    next_tick_ += std::chrono::seconds(1);
  }
  if (phase_ != Phase::idle && at - clock_changed_ > exchange_gap_) {
    end_exchange();
  }
  return at;
}

bool DeviceModel::clock_in_range() const {
  return eventrules::InWeek(ClockOf(memory_));
}

void DeviceModel::tick() {
  // A field the host set out of range rolls over at its next carry.
  std::uint8_t& seconds = memory_[kOfsSeconds];
  std::uint8_t& minutes = memory_[kOfsMinutes];
  std::uint8_t& hours = memory_[kOfsHours];
  std::uint8_t& weekday = memory_[kOfsWeekday];
  if (++seconds >= 60) {
    seconds = 0;
    if (++minutes >= 60) {
      minutes = 0;
      if (++hours >= 24) {
        hours = 0;
        weekday = weekday >= 7 ? 1 : static_cast<std::uint8_t>(weekday + 1);
      }
    }
  }
  run_events();
}

void DeviceModel::skip_ticks(std::int64_t count) {
  const eventrules::Clock clock =
      eventrules::ClockAt(eventrules::WrapWeek(eventrules::SecondOfWeek(ClockOf(memory_)) + count));
  memory_[kOfsWeekday] = static_cast<std::uint8_t>(clock.weekday);
  memory_[kOfsHours] = static_cast<std::uint8_t>(clock.hours);
  memory_[kOfsMinutes] = static_cast<std::uint8_t>(clock.minutes);
  memory_[kOfsSeconds] = static_cast<std::uint8_t>(clock.seconds);
}

void DeviceModel::run_events() {
  // Of two events for one load in the same second, the later record wins.
  const eventrules::EventTable table = eventrules::DecodeTable(
      std::span(memory_).subspan<kOfsEvents, eventrules::kEvents * eventrules::kRecordSize>());
  const std::array<int, eventrules::kLoads> deciding =
      eventrules::DecidingEvents(table, ClockOf(memory_));
  for (std::size_t load = 0; load < deciding.size(); ++load) {
    if (deciding[load] != eventrules::kNoEvent) {
      memory_[kOfsLoads + load] =
          table[static_cast<std::size_t>(deciding[load])].on ? std::uint8_t{1} : std::uint8_t{0};
    }
  }
}

// --- the lines ---

void DeviceModel::clock(bool high, Time at) {
  at = settle(at);
  if (port_gone_ || high == clock_) {
    return;
  }
  clock_ = high;
  if (high) {
    on_clock_rise(at);
  } else {
    on_clock_fall(at);
  }
  clock_changed_ = at;
}

void DeviceModel::data(bool high, Time at) {
  at = settle(at);
  if (port_gone_ || high == data_) {
    return;
  }
  on_data_change(high, at);
}

bool DeviceModel::cts(Time at) {
  at = settle(at);
  if (port_gone_) {
    return false;
  }
  if (active_fault_ == Fault::cts_stuck_high) {
    return true;
  }
  if (phase_ != Phase::sending) {
    return false;
  }
  const bool bit = sent_bit(bit_) != invert_next_;
  // Not yet settled: a host that samples this early reads the wrong level.
  return at < bit_ready_ ? !bit : bit;
}

void DeviceModel::on_data_change(bool high, Time at) {
  const Time previous_change = data_changed_;
  data_ = high;
  data_changed_ = at;
  // With the clock low a data change is a bit being set up; it is timed at
  // the rising edge that takes it.
  if (!clock_) {
    return;
  }
  if (high) {
    // Data rising under a high clock happens only in a start sequence,
    // whatever was going on before.
    end_exchange();
    active_fault_ = fault_;
    active_position_ = fault_position_;
    check(Check::start_step, Edge::data_rise, at - clock_changed_, kStartStep, -1, at);
    phase_ = Phase::start_data_high;
  } else if (phase_ == Phase::start_data_high) {
    check(Check::start_step, Edge::data_fall, at - previous_change, kStartStep, -1, at);
    begin_exchange();
  }
}

void DeviceModel::begin_exchange() {
  if (active_fault_ == Fault::nothing_attached) {
    phase_ = Phase::idle;
    return;
  }
  // What goes out is the memory at the start sequence: a clock tick during
  // the transfer does not tear the image.
  outgoing_ = memory_;
  if (active_fault_ == Fault::wrong_marker) {
    outgoing_[0] = kMarker ^ 0x01;
  }
  if (active_fault_ == Fault::wrong_endmark) {
    outgoing_[kOfsEndMark] = kEndMark ^ 0x01;
  }
  bit_ = 0;
  invert_next_ = false;
  shift_ = 0;
  shift_count_ = 0;
  incoming_count_ = 0;
  phase_ = Phase::start_armed;
}

void DeviceModel::on_clock_rise(Time at) {
  const auto low_for = at - clock_changed_;
  switch (phase_) {
    case Phase::sending:
      // The host read the bit before this edge; a short low time means it
      // read it before it settled (see cts()).
      check(Check::clock_low, Edge::clock_rise, low_for, bit_ == 0 ? kStartStep : kClockLow, bit_,
            at);
      break;
    case Phase::taking: {
      const bool short_low =
          check(Check::clock_low, Edge::clock_rise, low_for, kClockLow, bit_, at);
      const bool short_setup =
          check(Check::data_setup, Edge::clock_rise, at - data_changed_, kDataSetup, bit_, at);
      pending_bit_ = data_ != (short_low || short_setup);
      break;
    }
    case Phase::idle:
    case Phase::start_data_high:
    case Phase::start_armed:
      break;
  }
}

void DeviceModel::on_clock_fall(Time at) {
  const auto high_for = at - clock_changed_;
  switch (phase_) {
    case Phase::idle:
      break;
    case Phase::start_data_high:
      // The clock fell before the data did: no start sequence after all.
      phase_ = Phase::idle;
      break;
    case Phase::start_armed:
      check(Check::start_step, Edge::clock_fall, at - data_changed_, kStartStep, -1, at);
      phase_ = Phase::sending;
      bit_ready_ = at + kStartStep;
      break;
    case Phase::sending: {
      invert_next_ = check(Check::clock_high, Edge::clock_fall, high_for, kClockHigh, bit_, at);
      ++bit_;
      bit_ready_ = at + kClockLow;
      if (bit_ == kImageBits) {
        phase_ = Phase::taking;
      }
      break;
    }
    case Phase::taking: {
      const bool short_high =
          check(Check::clock_high, Edge::clock_fall, high_for, kClockHigh, bit_, at);
      take_bit(pending_bit_ != short_high, at);
      ++bit_;
      break;
    }
  }
  if ((phase_ == Phase::sending || phase_ == Phase::taking) && active_fault_ == Fault::vanishing &&
      bit_ == active_position_) {
    port_gone_ = true;
  }
}

bool DeviceModel::sent_bit(int index) const {
  const std::uint8_t byte = outgoing_[static_cast<std::size_t>(index / 8)];
  const bool bit = ((byte >> (7 - index % 8)) & 1) != 0;
  return active_fault_ == Fault::flipped_bit && index == active_position_ ? !bit : bit;
}

void DeviceModel::take_bit(bool bit, Time at) {
  if (incoming_count_ >= static_cast<int>(kImageSize)) {
    return;
  }
  shift_ = static_cast<std::uint8_t>(shift_ << 1 | (bit ? 1 : 0));
  if (++shift_count_ < 8) {
    return;
  }
  incoming_[static_cast<std::size_t>(incoming_count_++)] = shift_;
  shift_ = 0;
  shift_count_ = 0;
  if (incoming_[0] != kMarker) {
    return;
  }
  if (incoming_count_ == static_cast<int>(kHeadSize)) {
    std::copy(incoming_.begin() + kOfsLoads, incoming_.begin() + kHeadSize,
              memory_.begin() + kOfsLoads);
    // Setting the clock starts its second afresh.
    next_tick_ = at + std::chrono::seconds(1);
    ++revision_;
  } else if (incoming_count_ == static_cast<int>(kImageSize)) {
    std::copy(incoming_.begin() + kOfsEvents, incoming_.begin() + kOfsEndMark,
              memory_.begin() + kOfsEvents);
    ++revision_;
  }
}

bool DeviceModel::check(Check what, Edge edge, std::chrono::nanoseconds took,
                        std::chrono::nanoseconds needed, int bit, Time at) {
  if (took >= needed) {
    return false;
  }
  if (violations_.size() < kMaxViolations) {
    violations_.push_back(Violation{what, edge, bit, needed - took, at});
  }
  return true;
}

}  // namespace virtualtimer
