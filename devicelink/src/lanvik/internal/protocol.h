#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "lanvik.h"
#include "lanvik/internal/line.h"

namespace lanvik {

// Every wait is a minimum the device needs; a platform may only stretch it.
inline constexpr std::chrono::milliseconds kStartStep{2};  // each step of the start sequence
inline constexpr std::chrono::milliseconds kDataSetup{2};  // data level before the rising edge
inline constexpr std::chrono::milliseconds kClockHigh{4};
inline constexpr std::chrono::milliseconds kClockLow{4};

inline constexpr std::size_t kBufferSize = 201;
using Buffer = std::array<std::uint8_t, kBufferSize>;

// The library's state and the exchanges built on it. One instance serves the
// exports of a process; tests make their own over a fake backend.
class Link {
 public:
  explicit Link(Backend& backend) : backend_(backend), no_port_(backend.pacer()) {}

  std::int32_t cominit(std::int32_t port);
  std::int32_t comclose();

  std::int32_t getall(TDeviceImage* image);
  std::int32_t setall(const TDeviceImage& image);
  std::int32_t getalarm(std::uint8_t* table);
  std::int32_t setalarm(const std::uint8_t* table);
  std::int32_t getstate(std::uint8_t* load1, std::uint8_t* load2, std::uint8_t* load3,
                        std::uint8_t* load4);
  std::int32_t setstate(std::int32_t load1, std::int32_t load2, std::int32_t load3,
                        std::int32_t load4);
  std::int32_t gettime(std::uint8_t* weekday, std::uint8_t* hours, std::uint8_t* minutes,
                       std::uint8_t* seconds);
  std::int32_t settime(std::int32_t weekday, std::int32_t hours, std::int32_t minutes,
                       std::int32_t seconds);

  // The pieces every exchange is made of.
  void startframe();
  void readframe() { receive(LANVIK_IMAGE_SIZE); }
  void readhead() { receive(LANVIK_HEAD_SIZE); }
  void writeframe() { send(LANVIK_IMAGE_SIZE); }
  void writehead() { send(LANVIK_HEAD_SIZE); }
  bool framevalid() const;
  // The head carries no end mark; its marker is all it has to be judged by.
  bool headvalid() const { return rxbuf[LANVIK_OFS_MARKER] == LANVIK_MARKER; }

  std::unique_ptr<Line> hport;  // nullptr: no port open
  Buffer txbuf{};
  Buffer rxbuf{};

 private:
  Line& line() { return hport ? *hport : no_port_; }
  void receive(std::size_t count);
  void send(std::size_t count);
  // A set operation's first half: read the whole image and start the reply
  // from it, so the fields it does not change go back as they came.
  bool read_for_reply();
  // The clock just read, in txbuf, moved on to where the device's has run to
  // when the head reaches it, so that a write of loads or events does not
  // set the device's clock back by the exchange's time.
  void carry_clock_to_head();

  Backend& backend_;
  NoPort no_port_;
  // When the device took the image it is sending: the start sequence's data
  // fall.
  Pacer::Clock::time_point latched_{};
};

}  // namespace lanvik
