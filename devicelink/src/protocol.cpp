#include "lanvik/internal/protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "eventrules/event_rules.h"

namespace lanvik {
namespace {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFailed = -1;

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

std::int32_t fail(Failure failure) {
  errno = errno_of(failure);
  return kFailed;
}

std::int32_t Link::cominit(std::int32_t port) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  // A handle still open here would keep the port busy (it is exclusive)
  // until the process ends.
  hport.reset();
  hport = backend_.open(port);
  if (!hport) {
    return kFailed;  // errno as the backend's open left it
  }
  hport->clock(false);
  hport->data(false);
  return kOk;
}

std::int32_t Link::comclose() {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (!hport) {
    return fail(Failure::no_port);
  }
  hport.reset();
  return kOk;
}

void Link::startframe() {
  Line& l = *hport;
  l.begin_exchange();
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
  Line& l = *hport;
  // What a broken exchange did not get reads as nothing, never as what an
  // earlier one left.
  std::fill_n(rxbuf.begin(), count, std::uint8_t{0});
  for (std::size_t i = 0; i < count; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      if (l.broken()) {
        return;
      }
      // The device's bit is read while the clock is low, before it rises.
      // The marker's bits are known, and tell how far the port lags.
      const bool level = i == 0 ? l.sample_known(((LANVIK_MARKER >> bit) & 1U) != 0) : l.sample();
      if (level) {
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
  Line& l = *hport;
  txbuf[LANVIK_OFS_MARKER] = LANVIK_MARKER;
  for (std::size_t i = 0; i < count; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      if (l.broken()) {
        return;
      }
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

std::optional<Failure> Link::judge(std::size_t count) const {
  if (const std::optional<Failure> broken = hport->broken()) {
    return broken;
  }
  if (count == LANVIK_IMAGE_SIZE ? framevalid() : headvalid()) {
    return std::nullopt;
  }
  const auto first = rxbuf.begin();
  const auto last = rxbuf.begin() + static_cast<std::ptrdiff_t>(count);
  if (std::all_of(first, last, [](std::uint8_t b) { return b == 0x00; })) {
    return Failure::nothing_attached;
  }
  if (std::all_of(first, last, [](std::uint8_t b) { return b == 0xFF; })) {
    return Failure::no_cts;
  }
  return Failure::garbled;
}

std::optional<Failure> Link::read_for_reply() {
  startframe();
  readframe();
  txbuf = rxbuf;
  return judge(LANVIK_IMAGE_SIZE);
}

std::int32_t Link::finish(std::optional<Failure> failed) {
  if (const std::optional<Failure> broken = hport->broken()) {
    return fail(*broken);
  }
  return failed ? fail(*failed) : kOk;
}

void Link::carry_clock_to_head() {
  carry_clock(txbuf, hport->pacer().now() - latched_ + kHeadTaken);
}

std::int32_t Link::getall(TDeviceImage* image) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (image == nullptr) {
    return fail(Failure::bad_pointer);
  }
  if (!hport) {
    std::memset(image, 0, LANVIK_IMAGE_SIZE);
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  std::memcpy(image, rxbuf.data(), LANVIK_IMAGE_SIZE);
  return finish(judge(LANVIK_IMAGE_SIZE));
}

std::int32_t Link::setall(const TDeviceImage& image) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (!hport) {
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  const std::optional<Failure> read = judge(LANVIK_IMAGE_SIZE);
  // The caller's image goes out whatever the device sent, but not to a
  // device that gave the exchange up, nor to a port that is gone.
  if (hport->broken()) {
    return finish(read);
  }
  std::memcpy(txbuf.data(), &image, LANVIK_IMAGE_SIZE);
  writeframe();
  return finish(read);
}

std::int32_t Link::getalarm(std::uint8_t* table) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (table == nullptr) {
    return fail(Failure::bad_pointer);
  }
  if (!hport) {
    std::memset(table, 0, LANVIK_TABLE_SIZE);
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readframe();
  std::memcpy(table, rxbuf.data() + LANVIK_OFS_EVENTS, LANVIK_TABLE_SIZE);
  return finish(judge(LANVIK_IMAGE_SIZE));
}

std::int32_t Link::setalarm(const std::uint8_t* table) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (table == nullptr) {
    return fail(Failure::bad_pointer);
  }
  if (!hport) {
    return fail(Failure::no_port);
  }
  // Taken aside first: the caller's table may live in memory the exchange
  // overwrites.
  std::array<std::uint8_t, LANVIK_TABLE_SIZE> saved{};
  std::memcpy(saved.data(), table, saved.size());
  OperationScope scope(backend_.pacer());
  if (const std::optional<Failure> read = read_for_reply()) {
    return fail(*read);
  }
  std::copy(saved.begin(), saved.end(), txbuf.begin() + LANVIK_OFS_EVENTS);
  carry_clock_to_head();
  writeframe();
  return finish(std::nullopt);
}

std::int32_t Link::getstate(std::uint8_t* load1, std::uint8_t* load2, std::uint8_t* load3,
                            std::uint8_t* load4) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (load1 == nullptr || load2 == nullptr || load3 == nullptr || load4 == nullptr) {
    return fail(Failure::bad_pointer);
  }
  if (!hport) {
    *load1 = *load2 = *load3 = *load4 = 0;
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readhead();
  *load1 = rxbuf[LANVIK_OFS_LOADS + 0];
  *load2 = rxbuf[LANVIK_OFS_LOADS + 1];
  *load3 = rxbuf[LANVIK_OFS_LOADS + 2];
  *load4 = rxbuf[LANVIK_OFS_LOADS + 3];
  return finish(judge(LANVIK_HEAD_SIZE));
}

std::int32_t Link::setstate(std::int32_t load1, std::int32_t load2, std::int32_t load3,
                            std::int32_t load4) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (!hport) {
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  if (const std::optional<Failure> read = read_for_reply()) {
    return fail(*read);
  }
  txbuf[LANVIK_OFS_LOADS + 0] = low_byte(load1);
  txbuf[LANVIK_OFS_LOADS + 1] = low_byte(load2);
  txbuf[LANVIK_OFS_LOADS + 2] = low_byte(load3);
  txbuf[LANVIK_OFS_LOADS + 3] = low_byte(load4);
  carry_clock_to_head();
  writehead();
  return finish(std::nullopt);
}

std::int32_t Link::gettime(std::uint8_t* weekday, std::uint8_t* hours, std::uint8_t* minutes,
                           std::uint8_t* seconds) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (weekday == nullptr || hours == nullptr || minutes == nullptr || seconds == nullptr) {
    return fail(Failure::bad_pointer);
  }
  if (!hport) {
    *weekday = *hours = *minutes = *seconds = 0;
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  startframe();
  readhead();
  *weekday = rxbuf[LANVIK_OFS_WEEKDAY];
  *hours = rxbuf[LANVIK_OFS_HOURS];
  *minutes = rxbuf[LANVIK_OFS_MINUTES];
  *seconds = rxbuf[LANVIK_OFS_SECONDS];
  return finish(judge(LANVIK_HEAD_SIZE));
}

std::int32_t Link::settime(std::int32_t weekday, std::int32_t hours, std::int32_t minutes,
                           std::int32_t seconds) {
  const OneCall call(busy_);
  if (!call.held()) {
    return fail(Failure::busy);
  }
  if (!hport) {
    return fail(Failure::no_port);
  }
  OperationScope scope(backend_.pacer());
  if (const std::optional<Failure> read = read_for_reply()) {
    return fail(*read);
  }
  txbuf[LANVIK_OFS_WEEKDAY] = low_byte(weekday);
  txbuf[LANVIK_OFS_HOURS] = low_byte(hours);
  txbuf[LANVIK_OFS_MINUTES] = low_byte(minutes);
  txbuf[LANVIK_OFS_SECONDS] = low_byte(seconds);
  writehead();
  return finish(std::nullopt);
}

}  // namespace lanvik
