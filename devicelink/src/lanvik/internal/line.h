#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "lanvik/internal/failure.h"
#include "lanvik/internal/pacer.h"
#include "lanvik/internal/status_age.h"

namespace lanvik {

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
  // The data-in line as it stood when the last wait ended, or later (held
  // for the lag the port showed this exchange); low once the exchange
  // broke.
  bool sample();
  // A bit whose level is known (the marker's): reads until the port shows
  // it, which tells how far its status lags (status_age), up to
  // StatusAge::kLongestHold.
  bool sample_known(bool level);
  // At least `duration` after the last clock or data change.
  void wait(std::chrono::milliseconds duration) {
    waited_ = duration;
    pacer_.wait(duration);
  }
  // Why the exchange broke: stalled or port_gone; nothing while it holds.
  std::optional<Failure> broken() const { return broken_; }
  const StatusAge& status_age() const { return age_; }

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
  void changed(bool done);

  Pacer& pacer_;
  std::chrono::milliseconds waited_{0};
  std::optional<Failure> broken_;
  // When the last clock call of this exchange returned.
  std::optional<Pacer::Clock::time_point> last_edge_;
  StatusAge age_;
  // The known level read last, and whether it was a change that showed
  // late; CTS is low before the device sends.
  bool known_level_ = false;
  bool late_change_ = false;
  bool timed_to_packet_ = false;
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
