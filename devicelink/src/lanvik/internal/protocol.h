#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "lanvik.h"
#include "lanvik/internal/failure.h"
#include "lanvik/internal/line.h"

namespace lanvik {

// Every wait is a minimum the device needs; a platform may only stretch it.
inline constexpr std::chrono::milliseconds kStartStep{2};  // each step of the start sequence
inline constexpr std::chrono::milliseconds kDataSetup{2};  // data level before the rising edge
inline constexpr std::chrono::milliseconds kClockHigh{4};
inline constexpr std::chrono::milliseconds kClockLow{4};

// What each exchange takes at the least: the sum of its fixed waits, and the
// line calls it makes, each of which a real port adds its own time to.
struct Cost {
  using Milliseconds = std::chrono::duration<double, std::milli>;

  std::chrono::milliseconds waits{0};
  int line_calls = 0;

  // How long the exchange takes on a port whose line calls take `per_call`
  // each: every call adds its time to the waits, which count from the line
  // change it made.
  constexpr Milliseconds on(Milliseconds per_call) const { return waits + line_calls * per_call; }

  friend constexpr Cost operator+(Cost a, Cost b) {
    return {a.waits + b.waits, a.line_calls + b.line_calls};
  }
};

namespace cost {
// The start sequence: five steps, six level changes.
inline constexpr Cost kStart{5 * kStartStep, 6};
// A bit in is sampled, then clocked; a bit out is set, then clocked.
inline constexpr Cost kBitIn{kClockHigh + kClockLow, 3};
inline constexpr Cost kBitOut{kDataSetup + kClockHigh + kClockLow, 3};

constexpr Cost times(Cost each, int count) {
  return {count * each.waits, count * each.line_calls};
}
constexpr Cost receive(int bytes) {
  return kStart + times(kBitIn, 8 * bytes);
}
constexpr Cost send(int bytes) {
  return times(kBitOut, 8 * bytes);
}
}  // namespace cost

// The whole image or its head read; a set operation reads the whole image
// and then sends the image or the head.
inline constexpr Cost kGetAllCost = cost::receive(LANVIK_IMAGE_SIZE);
inline constexpr Cost kGetHeadCost = cost::receive(LANVIK_HEAD_SIZE);
inline constexpr Cost kSetAllCost = kGetAllCost + cost::send(LANVIK_IMAGE_SIZE);
inline constexpr Cost kSetHeadCost = kGetAllCost + cost::send(LANVIK_HEAD_SIZE);
// From the start of a read to the moment the device latched what it sends:
// the start sequence.
inline constexpr std::chrono::milliseconds kLatchAfter = cost::kStart.waits;

static_assert(kGetHeadCost.waits == std::chrono::milliseconds(LANVIK_GETSTATE_MS));
static_assert(kGetAllCost.waits == std::chrono::milliseconds(LANVIK_GETALL_MS));
static_assert(kSetHeadCost.waits == std::chrono::milliseconds(LANVIK_SETSTATE_MS));
static_assert(kSetAllCost.waits == std::chrono::milliseconds(LANVIK_SETALL_MS));
static_assert(kGetHeadCost.waits == std::chrono::milliseconds(586));
static_assert(kGetAllCost.waits == std::chrono::milliseconds(4746));
static_assert(kSetHeadCost.waits == std::chrono::milliseconds(5466));
static_assert(kSetAllCost.waits == std::chrono::milliseconds(10666));

inline constexpr std::size_t kBufferSize = 201;
using Buffer = std::array<std::uint8_t, kBufferSize>;

// The library's state and the exchanges built on it. One instance serves the
// exports of a process; tests make their own over a fake backend.
//
// Every call returns 0, or -1 with errno saying why (errno_of). One call
// runs at a time: a call that comes while another runs, from any thread,
// is refused at once (busy), and touches nothing the running one uses.
class Link {
 public:
  explicit Link(Backend& backend) : backend_(backend) {}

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

  // The pieces every exchange is made of, on the open port. A receive or a
  // send stops at once when the line broke (Line::broken).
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
  // The call that holds the library while it runs.
  class OneCall {
   public:
    explicit OneCall(std::atomic_flag& flag)
        : flag_(flag), held_(!flag.test_and_set(std::memory_order_acquire)) {}
    ~OneCall() {
      if (held_) {
        flag_.clear(std::memory_order_release);
      }
    }
    OneCall(const OneCall&) = delete;
    OneCall& operator=(const OneCall&) = delete;
    bool held() const { return held_; }

   private:
    std::atomic_flag& flag_;
    bool held_;
  };

  void receive(std::size_t count);
  void send(std::size_t count);
  // What is wrong with the `count` bytes just received, if anything: the
  // line broke, or they are not a valid image (or head).
  std::optional<Failure> judge(std::size_t count) const;
  // A set operation's first half: read the whole image and start the reply
  // from it, so the fields it does not change go back as they came. Nothing
  // may be sent after a failure: the reply would carry what the device did
  // not give.
  std::optional<Failure> read_for_reply();
  // The result of an exchange: -1 for the line that broke, else for
  // `failed`, what was found wrong; 0 when neither.
  std::int32_t finish(std::optional<Failure> failed);
  // The clock just read, in txbuf, moved on to where the device's has run to
  // when the head reaches it, so that a write of loads or events does not
  // set the device's clock back by the exchange's time.
  void carry_clock_to_head();

  Backend& backend_;
  std::atomic_flag busy_;
  // When the device took the image it is sending: the start sequence's data
  // fall.
  Pacer::Clock::time_point latched_{};
};

// -1, errno set for `failure`.
std::int32_t fail(Failure failure);

}  // namespace lanvik
