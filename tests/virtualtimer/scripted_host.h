#pragma once

// A host written out line call by line call against a DeviceModel, with its
// own clock and waits that a test can shorten at one chosen bit: the fake
// engine that shows what the device does with bad timing.

#include <chrono>
#include <cstdint>
#include <optional>

#include "virtualtimer/device_model.h"

namespace virtualtimer::testing {

using std::chrono::milliseconds;

struct Waits {
  milliseconds start_step{2};
  milliseconds setup{2};
  milliseconds high{4};
  milliseconds low{4};
};

class ScriptedHost {
 public:
  using Time = DeviceModel::Time;

  ScriptedHost(DeviceModel& device, Time start) : device_(device), now_(start) {}

  // Waits `shortened` instead of the usual ones for the bit of the exchange
  // numbered `bit` (-1: the start sequence).
  void shorten_at(int bit, Waits shortened) {
    short_bit_ = bit;
    shortened_ = shortened;
  }

  void clock(bool high) { device_.clock(high, now_); }
  void data(bool high) { device_.data(high, now_); }
  bool sample() { return device_.cts(now_); }
  void wait(milliseconds duration) { now_ += duration; }
  Time now() const { return now_; }

  void startframe() {
    bit_ = -1;
    clock(false);
    data(false);
    wait(waits().start_step);
    clock(true);
    wait(waits().start_step);
    data(true);
    wait(waits().start_step);
    data(false);
    wait(waits().start_step);
    clock(false);
    wait(waits().start_step);
    bit_ = 0;
  }

  std::uint8_t receive_byte() {
    std::uint8_t byte = 0;
    for (int bit = 7; bit >= 0; --bit) {
      if (sample()) {
        byte = static_cast<std::uint8_t>(byte | 1U << bit);
      }
      clock(true);
      wait(waits().high);
      clock(false);
      wait(waits().low);
      ++bit_;
    }
    return byte;
  }

  // The first `bits` bits of `byte`, most significant first.
  void send_byte(std::uint8_t byte, int bits = 8) {
    for (int bit = 7; bit >= 8 - bits; --bit) {
      data(((byte >> bit) & 1U) != 0);
      wait(waits().setup);
      clock(true);
      wait(waits().high);
      clock(false);
      wait(waits().low);
      ++bit_;
    }
  }

  Image read() {
    Image image{};
    for (auto& byte : image) {
      byte = receive_byte();
    }
    return image;
  }

  void write(const Image& image, std::size_t count = 74) {
    for (std::size_t i = 0; i < count; ++i) {
      send_byte(image[i]);
    }
  }

 private:
  Waits waits() const { return short_bit_ == bit_ ? shortened_ : Waits{}; }

  DeviceModel& device_;
  Time now_;
  int bit_ = -1;
  std::optional<int> short_bit_;
  Waits shortened_;
};

}  // namespace virtualtimer::testing
