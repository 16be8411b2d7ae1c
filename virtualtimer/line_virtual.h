#pragma once

#include "lanvik/internal/line.h"

namespace virtualtimer {

class VirtualBackend;

// An open virtual port: the levels go to the device on it, stamped with the
// pacer's time, and CTS comes from it. Closing releases the port.
class VirtualLine final : public lanvik::Line {
 public:
  VirtualLine(VirtualBackend& backend, int port);
  ~VirtualLine() override;

 protected:
  bool set_clock(bool high) override;
  bool set_data(bool high) override;
  std::optional<bool> read_input() override;

 private:
  VirtualBackend& backend_;
  int port_;
};

}  // namespace virtualtimer
