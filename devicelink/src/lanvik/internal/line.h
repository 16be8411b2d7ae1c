#pragma once

#include <chrono>
#include <memory>

#include "lanvik/internal/pacer.h"

namespace lanvik {

// The three modem-control lines of one open port, as the host sees them:
// DTR is the clock, RTS the data to the device, CTS the data from it.
class Line {
 public:
  explicit Line(Pacer& pacer) : pacer_(pacer) {}
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  void clock(bool high) {
    set_clock(high);
    pacer_.mark();
  }
  void data(bool high) {
    set_data(high);
    pacer_.mark();
  }
  // The data-in line; a failed query reads as low.
  bool sample() { return read_input(); }
  // At least `duration` after the last clock or data change.
  void wait(std::chrono::milliseconds duration) { pacer_.wait(duration); }

  Pacer& pacer() { return pacer_; }

 protected:
  // Failures are not reported: a line that cannot be driven shows up only as
  // an image that fails the validity check.
  virtual void set_clock(bool high) = 0;
  virtual void set_data(bool high) = 0;
  virtual bool read_input() = 0;

 private:
  Pacer& pacer_;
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
