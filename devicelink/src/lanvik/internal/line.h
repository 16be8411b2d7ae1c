#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "lanvik/internal/failure.h"
#include "lanvik/internal/pacer.h"

namespace lanvik {

// How old the CTS level a USB serial adapter reports may be when a status
// read returns it: a report sent on change over an interrupt endpoint polled
// every millisecond arrives 1-2 ms after the change, one the chip sends from
// its own sampling every few milliseconds up to 4 ms, and a millisecond more
// covers a report's way from the bus to the driver.
inline constexpr std::chrono::milliseconds kReportAge{5};

// A line change this slow went over a bus (a USB round trip takes about a
// millisecond); on a built-in port it takes microseconds.
inline constexpr std::chrono::microseconds kBusRoundTrip{100};

// The device gives an exchange up after this long without a clock edge.
inline constexpr std::chrono::milliseconds kDeviceGap{100};

// The three modem-control lines of one open port, as the host sees them:
// DTR is the clock, RTS the data to the device, CTS the data from it.
//
// The line watches its own exchange: a line call that fails, or a clock
// edge that came (or would come) later than the device waits for one, breaks
// it, and from then on nothing more moves on the line until the next
// exchange begins, so that nothing goes to a device that gave up or to a port
// that is gone.
class Line {
 public:
  explicit Line(Pacer& pacer) : pacer_(pacer) {}
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Forgets what broke the last exchange; the clock edges are timed from the
  // first one of this exchange on.
  void begin_exchange();
  void clock(bool high);
  void data(bool high);
  // The data-in line as it stood when the last wait ended, or later; low
  // once the exchange broke.
  bool sample();
  // At least `duration` after the last clock or data change.
  void wait(std::chrono::milliseconds duration) {
    waited_ = duration;
    pacer_.wait(duration);
  }
  // Why the exchange broke: stalled or port_gone; nothing while it holds.
  std::optional<Failure> broken() const { return broken_; }

  Pacer& pacer() { return pacer_; }

 protected:
  // Each false when the call failed.
  virtual bool set_clock(bool high) = 0;
  virtual bool set_data(bool high) = 0;
  // Nothing when the query failed.
  virtual std::optional<bool> read_input() = 0;

 private:
  // Whether the device may have gone kDeviceGap without a clock edge by now;
  // breaks the exchange if so.
  bool overdue();
  bool read();
  void note_change(Pacer::Clock::time_point begun);
  // The port answers status reads from the adapter's last report of CTS,
  // not by asking the device: its reads take far less than its changes.
  bool reads_reports() const;

  Pacer& pacer_;
  std::chrono::milliseconds waited_{0};
  std::optional<Failure> broken_;
  // When the last clock call of this exchange returned.
  std::optional<Pacer::Clock::time_point> last_edge_;
  // The quickest line change and status read on this port so far: a call
  // can be held up, never sped up, so the least time is the port's own.
  Pacer::Clock::duration fastest_change_ = Pacer::Clock::duration::max();
  Pacer::Clock::duration fastest_read_ = Pacer::Clock::duration::max();
};

// One build of the library talks to real ports, another to virtual timers;
// each provides this.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Pacer& pacer() = 0;
  // The open port COM `number`, or nullptr when it does not open (errno
  // says why).
  virtual std::unique_ptr<Line> open(int number) = 0;
};

// The backend this build of the library was linked with.
Backend& default_backend();

}  // namespace lanvik
