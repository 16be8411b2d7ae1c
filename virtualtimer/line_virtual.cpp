/*
 * Passes an open port's line calls to the backend under its port number. The backend must outlive
 * the line, since the destructor still calls release on it.
 */
#include "line_virtual.h"

#include "virtualtimer/virtual_backend.h"

namespace virtualtimer {

VirtualLine::VirtualLine(VirtualBackend& backend, int port)
    : Line(backend.pacer()), backend_(backend), port_(port) {}

VirtualLine::~VirtualLine() {
  backend_.release(port_);
}

bool VirtualLine::set_clock(bool high) {
  return backend_.drive_clock(port_, high);
}

bool VirtualLine::set_data(bool high) {
  return backend_.drive_data(port_, high);
}

std::optional<bool> VirtualLine::read_input() {
  return backend_.sense(port_);
}

}  // namespace virtualtimer
