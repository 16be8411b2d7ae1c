#include "lanvik/internal/protocol.h"

#include <algorithm>
#include <cstring>

#include "eventrules/event_rules.h"

namespace lanvik {
namespace {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFailed = -1;

std::int32_t result(bool ok) {
  return ok ? kOk : kFailed;
}

std::uint8_t low_byte(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// From the start of a send to the moment the device has taken the head (and
// with it the clock): the head's bits, the last one taken at its falling
// clock edge, so without that edge's low wait.
constexpr std::chrono::milliseconds kHeadTaken = cost::send(LANVIK_HEAD_SIZE).waits - kClockLow;
static_assert(kHeadTaken == std::chrono::milliseconds(716));

// The clock in `image` moved on by `ran`, to the nearest second (the device
// starts a fresh second at the clock it takes), across the week's end. A
// clock that makes no time of the week goes back as it is.
void carry_clock(Buffer& image, std::chrono::nanoseconds ran) {
  std::uint8_t& weekday = image[LANVIK_OFS_WEEKDAY];
  std::uint8_t& hours = image[LANVIK_OFS_HOURS];
  std::uint8_t& minutes = image[LANVIK_OFS_MINUTES];
  std::uint8_t& seconds = image[LANVIK_OFS_SECONDS];
  const eventrules::Clock clock{weekday, hours, minutes, seconds};
  if (!eventrules::InWeek(clock)) {
    return;
  }
  const eventrules::Clock carried = eventrules::ClockAt(eventrules::WrapWeek(
      eventrules::SecondOfWeek(clock) + std::chrono::round<std::chrono::seconds>(ran).count()));
  weekday = static_cast<std::uint8_t>(carried.weekday);
  hours = static_cast<std::uint8_t>(carried.hours);
  minutes = static_cast<std::uint8_t>(carried.minutes);
  seconds = static_cast<std::uint8_t>(carried.seconds);
}

}  // namespace

std::int32_t Link::cominit(std::int32_t port) {
  // A handle still open here would keep the port busy (it is exclusive)
  // until the process ends.
  hport.reset();
  hport = backend_.open(port);
  line().clock(false);
  line().data(false);
  return result(hport != nullptr);
}

std::int32_t Link::comclose() {
  if (!hport) {
    return kFailed;
  }
  hport.reset();
  return kOk;
}

void Link::startframe() {
  Line& l = line();
  l.clock(false);
  l.data(false);
  l.wait(kStartStep);
  l.clock(true);
  l.wait(kStartStep);
  l.data(true);
  l.wait(kStartStep);
  l.data(false);
  latched_ = l.pacer().now();
  l.wait(kStartStep);
  l.clock(false);
  l.wait(kStartStep);
}

void Link::receive(std::size_t count) {
  Line& l = line();
  for (std::size_t i = 0; i < count; ++i) {
    rxbuf[i] = 0;
    for (int bit = 7; bit >= 0; --bit) {
      // The device's bit is read while the clock is low, before it rises.
      if (l.sample()) {
        rxbuf[i] |= static_cast<std::uint8_t>(1U << bit);
      }
      l.clock(true);
      l.wait(kClockHigh);
      l.clock(false);
      l.wait(kClockLow);
    }
  }
}

void Link::send(std::size_t count) {
  Line& l = line();
  txbuf[LANVIK_OFS_MARKER] = LANVIK_MARKER;
  for (std::size_t i = 0; i < count; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      l.data(((txbuf[i] >> bit) & 1U) != 0);
      l.wait(kDataSetup);
      l.clock(true);
      l.wait(kClockHigh);
      l.clock(false);
      l.wait(kClockLow);
    }
  }
}

bool Link::framevalid() const {
  return rxbuf[LANVIK_OFS_MARKER] == LANVIK_MARKER && rxbuf[LANVIK_OFS_ENDMARK] == LANVIK_ENDMARK;
}

bool Link::read_for_reply() {
  startframe();
  readframe();
  txbuf = rxbuf;
  return framevalid();
}

void Link::carry_clock_to_head() {
  carry_clock(txbuf, line().pacer().now() - latched_ + kHeadTaken);
}

std::int32_t Link::getall(TDeviceImage* image) {
  if (image == nullptr) {
    return kFailed;
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  std::memcpy(image, rxbuf.data(), LANVIK_IMAGE_SIZE);
  return result(framevalid());
}

std::int32_t Link::setall(const TDeviceImage& image) {
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  std::memcpy(txbuf.data(), &image, LANVIK_IMAGE_SIZE);
  const bool valid = framevalid();
  writeframe();
  return result(valid);
}

std::int32_t Link::getalarm(std::uint8_t* table) {
  if (table == nullptr) {
    return kFailed;
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  std::memcpy(table, rxbuf.data() + LANVIK_OFS_EVENTS, LANVIK_TABLE_SIZE);
  return result(framevalid());
}

std::int32_t Link::setalarm(const std::uint8_t* table) {
  if (table == nullptr) {
    return kFailed;
  }
  // Taken aside first: the caller's table may live in memory the exchange
  // overwrites.
  std::array<std::uint8_t, LANVIK_TABLE_SIZE> saved{};
  std::memcpy(saved.data(), table, saved.size());
  OperationScope scope(backend_.pacer());
  const bool valid = read_for_reply();
  std::copy(saved.begin(), saved.end(), txbuf.begin() + LANVIK_OFS_EVENTS);
  carry_clock_to_head();
  writeframe();
  return result(valid);
}

std::int32_t Link::getstate(std::uint8_t* load1, std::uint8_t* load2, std::uint8_t* load3,
                            std::uint8_t* load4) {
  if (load1 == nullptr || load2 == nullptr || load3 == nullptr || load4 == nullptr) {
    return kFailed;
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readhead();
  *load1 = rxbuf[LANVIK_OFS_LOADS + 0];
  *load2 = rxbuf[LANVIK_OFS_LOADS + 1];
  *load3 = rxbuf[LANVIK_OFS_LOADS + 2];
  *load4 = rxbuf[LANVIK_OFS_LOADS + 3];
  return result(headvalid());
}

std::int32_t Link::setstate(std::int32_t load1, std::int32_t load2, std::int32_t load3,
                            std::int32_t load4) {
  OperationScope scope(backend_.pacer());
  const bool valid = read_for_reply();
  txbuf[LANVIK_OFS_LOADS + 0] = low_byte(load1);
  txbuf[LANVIK_OFS_LOADS + 1] = low_byte(load2);
  txbuf[LANVIK_OFS_LOADS + 2] = low_byte(load3);
  txbuf[LANVIK_OFS_LOADS + 3] = low_byte(load4);
  carry_clock_to_head();
  writehead();
  return result(valid);
}

std::int32_t Link::gettime(std::uint8_t* weekday, std::uint8_t* hours, std::uint8_t* minutes,
                           std::uint8_t* seconds) {
  if (weekday == nullptr || hours == nullptr || minutes == nullptr || seconds == nullptr) {
    return kFailed;
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readhead();
  *weekday = rxbuf[LANVIK_OFS_WEEKDAY];
  *hours = rxbuf[LANVIK_OFS_HOURS];
  *minutes = rxbuf[LANVIK_OFS_MINUTES];
  *seconds = rxbuf[LANVIK_OFS_SECONDS];
  return result(headvalid());
}

std::int32_t Link::settime(std::int32_t weekday, std::int32_t hours, std::int32_t minutes,
                           std::int32_t seconds) {
  OperationScope scope(backend_.pacer());
  const bool valid = read_for_reply();
  txbuf[LANVIK_OFS_WEEKDAY] = low_byte(weekday);
  txbuf[LANVIK_OFS_HOURS] = low_byte(hours);
  txbuf[LANVIK_OFS_MINUTES] = low_byte(minutes);
  txbuf[LANVIK_OFS_SECONDS] = low_byte(seconds);
  writehead();
  return result(valid);
}

}  // namespace lanvik
