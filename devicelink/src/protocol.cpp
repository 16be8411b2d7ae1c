#include "lanvik/internal/protocol.h"

#include <algorithm>
#include <cstring>

namespace lanvik {
namespace {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFailed = -1;

std::int32_t result(bool ok) {
  return ok ? kOk : kFailed;
}

void store(std::uint8_t* target, std::uint8_t value) {
  if (target != nullptr) {
    *target = value;
  }
}

std::uint8_t low_byte(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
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

std::int32_t Link::getall(TDeviceImage* image) {
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  if (image != nullptr) {
    std::memcpy(image, rxbuf.data(), LANVIK_IMAGE_SIZE);
  }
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
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  if (table != nullptr) {
    std::memcpy(table, rxbuf.data() + LANVIK_OFS_EVENTS, LANVIK_TABLE_SIZE);
  }
  return result(framevalid());
}

std::int32_t Link::setalarm(const std::uint8_t* table) {
  // Taken aside first: the caller's table may live in memory the exchange
  // overwrites.
  std::array<std::uint8_t, LANVIK_TABLE_SIZE> saved{};
  if (table != nullptr) {
    std::memcpy(saved.data(), table, saved.size());
  }
  OperationScope scope(backend_.pacer());
  const bool valid = read_for_reply();
  if (table != nullptr) {
    std::copy(saved.begin(), saved.end(), txbuf.begin() + LANVIK_OFS_EVENTS);
  }
  writeframe();
  return result(valid);
}

std::int32_t Link::getstate(std::uint8_t* load1, std::uint8_t* load2, std::uint8_t* load3,
                            std::uint8_t* load4) {
  OperationScope scope(backend_.pacer());
  startframe();
  readhead();
  store(load1, rxbuf[LANVIK_OFS_LOADS + 0]);
  store(load2, rxbuf[LANVIK_OFS_LOADS + 1]);
  store(load3, rxbuf[LANVIK_OFS_LOADS + 2]);
  store(load4, rxbuf[LANVIK_OFS_LOADS + 3]);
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
  writehead();
  return result(valid);
}

std::int32_t Link::gettime(std::uint8_t* weekday, std::uint8_t* hours, std::uint8_t* minutes,
                           std::uint8_t* seconds) {
  OperationScope scope(backend_.pacer());
  startframe();
  readhead();
  store(weekday, rxbuf[LANVIK_OFS_WEEKDAY]);
  store(hours, rxbuf[LANVIK_OFS_HOURS]);
  store(minutes, rxbuf[LANVIK_OFS_MINUTES]);
  store(seconds, rxbuf[LANVIK_OFS_SECONDS]);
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
