#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lanvik/internal/line.h"

namespace lanvik {

// The modem-control requests a Windows serial handle takes (EscapeCommFunction).
enum class CommRequest { set_dtr, clear_dtr, set_rts, clear_rts };

// What the Windows serial driver offers for the control lines of one open
// handle. The DLL wraps the real handle; tests record the calls.
class CommPort {
 public:
  virtual ~CommPort() = default;
  // False when the request failed.
  virtual bool escape(CommRequest request) = 0;
  // GetCommModemStatus's MS_CTS_ON; nothing when the query fails.
  virtual std::optional<bool> cts_on() = 0;
};

// DTR is the clock, RTS the data to the device, CTS the data from it.
class CommLine final : public Line {
 public:
  CommLine(std::unique_ptr<CommPort> port, Pacer& pacer) : Line(pacer), port_(std::move(port)) {}

 protected:
  bool set_clock(bool high) override;
  bool set_data(bool high) override;
  std::optional<bool> read_input() override { return port_->cts_on(); }

 private:
  std::unique_ptr<CommPort> port_;
  std::optional<bool> clock_high_;  // unknown until the clock is first driven
};

// The device name of COM `number`: "\\.\COM" and the number in decimal, sign
// included, so that numbers below 1 name devices that do not exist.
std::string com_device_name(int number);

}  // namespace lanvik
