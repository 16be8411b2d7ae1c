#pragma once

#include <chrono>
#include <memory>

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

// The three modem-control lines of one open port, as the host sees them:
// DTR is the clock, RTS the data to the device, CTS the data from it.
class Line {
 public:
  explicit Line(Pacer& pacer) : pacer_(pacer) {}
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  void clock(bool high) {
    const Pacer::Clock::time_point begun = pacer_.now();
    set_clock(high);
    pacer_.mark();
    note_change(begun);
  }
  void data(bool high) {
    const Pacer::Clock::time_point begun = pacer_.now();
    set_data(high);
    pacer_.mark();
    note_change(begun);
  }
  // The data-in line as it stood when the last wait ended, or later; a
  // failed query reads as low.
  bool sample();
  // At least `duration` after the last clock or data change.
  void wait(std::chrono::milliseconds duration) {
    waited_ = duration;
    pacer_.wait(duration);
  }

  Pacer& pacer() { return pacer_; }

 protected:
  // Failures are not reported: a line that cannot be driven shows up only as
  // an image that fails the validity check.
  virtual void set_clock(bool high) = 0;
  virtual void set_data(bool high) = 0;
  virtual bool read_input() = 0;

 private:
  void note_change(Pacer::Clock::time_point begun);
  // The port answers status reads from the adapter's last report of CTS,
  // not by asking the device: its reads take far less than its changes.
  bool reads_reports() const;

  Pacer& pacer_;
  std::chrono::milliseconds waited_{0};
  // The quickest line change and status read on this port so far: a call
  // can be held up, never sped up, so the least time is the port's own.
  Pacer::Clock::duration fastest_change_ = Pacer::Clock::duration::max();
  Pacer::Clock::duration fastest_read_ = Pacer::Clock::duration::max();
};

// What operations talk to when no port is open: levels go nowhere, the input
// reads low, and the waits are taken all the same.
class NoPort final : public Line {
 public:
  using Line::Line;

 protected:
  void set_clock(bool) override {}
  void set_data(bool) override {}
  bool read_input() override { return false; }
};

// One build of the library talks to real ports, another to virtual timers;
// each provides this.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Pacer& pacer() = 0;
  // The open port COM `number`, or nullptr when it does not open.
  virtual std::unique_ptr<Line> open(int number) = 0;
};

// The backend this build of the library was linked with.
Backend& default_backend();

}  // namespace lanvik
