#pragma once

#include <algorithm>
#include <chrono>

namespace lanvik {

// How far behind the device's CTS the port's status reads lag, measured on
// every exchange from the bits the device always sends first: the marker's
// levels are known, and its four changes (0xF5: 1111 0101) show how long the
// port takes to report one, before anything is written. The longest lag an
// open port has shown holds for its later exchanges too, so that they take
// the same time (a clock written is stamped for it) and each adds to what is
// known.
//
// A port that asks the device (a built-in port, an adapter whose driver
// requests the status) shows each change at the first read: no lag, and
// the fixed waits are kept exactly. An adapter that answers from its last
// report shows it later: each later bit is then read that much later, plus
// a margin, the clock held low for it (the device allows any wait up to
// its 100 ms between clock edges).
class StatusAge {
 public:
  using Milliseconds = std::chrono::milliseconds;

  // The longest the clock is held low beyond its fixed wait: with that
  // wait and a line call or two it stays well inside the device's 100 ms.
  static constexpr Milliseconds kLongestHold{76};
  // The least margin over the lag seen. A lag is seen to the millisecond;
  // an adapter that reports with packets at a period of its own shows each
  // change at its next packet, up to a period late, and the marker's
  // changes, timed to fall just after a packet (see Line::sample_known),
  // see that worst case to within a few milliseconds.
  static constexpr Milliseconds kLeastMargin{4};

  // A new exchange on the same port.
  void restart() { missed_ = false; }
  // A known change showed `age` after the device put it out.
  void saw(Milliseconds age) { age_ = std::max(age_, age); }
  // A known level never showed within kLongestHold: the device is not
  // sending the marker (nothing attached, a port without CTS) or the port
  // lags past what can be held. No hold for the rest of the exchange,
  // which fails at its marker.
  void missed() { missed_ = true; }
  bool known() const { return !missed_; }

  // The longest lag the port has shown.
  Milliseconds age() const { return age_; }
  // How much longer than the fixed wait to hold the clock low before each
  // bit read: the lag and the margin (half the lag, at least kLeastMargin),
  // within kLongestHold; none on a port that shows changes at once.
  Milliseconds hold() const;

 private:
  Milliseconds age_{0};
  bool missed_ = false;
};

}  // namespace lanvik
