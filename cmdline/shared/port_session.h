#pragma once

// The port held for one command: opened on the way in, closed on every way
// out, so that no path leaves the library holding it.

namespace timerctl::shared {

class PortSession {
 public:
  explicit PortSession(int port);
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  bool opened() const { return opened_; }

 private:
  bool opened_;
};

}  // namespace timerctl::shared
