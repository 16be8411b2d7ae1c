/*
 * Opens the port through cominit, and calls comclose only if that succeeded.
 */
#include "shared/port_session.h"

#include "lanvik.h"

namespace timerctl::shared {

PortSession::PortSession(int port) : opened_(cominit(port) == 0) {}

PortSession::~PortSession() {
  if (opened_) {
    comclose();
  }
}

}  // namespace timerctl::shared
