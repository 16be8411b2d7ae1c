#include "lanvik/internal/comm_line.h"

namespace lanvik {

bool CommLine::set_clock(bool high) {
  clock_high_ = high;
  return port_->escape(high ? CommRequest::set_dtr : CommRequest::clear_dtr);
}

bool CommLine::set_data(bool high) {
  if (!port_->escape(high ? CommRequest::set_rts : CommRequest::clear_rts)) {
    return false;
  }
  // Some USB serial drivers pass an RTS change on to the adapter only
  // together with a DTR change. Repeating DTR at the level it already has
  // pushes the RTS change out without moving the clock; the wait that follows
  // counts from after both calls, so the timing only grows.
  if (clock_high_) {
    return port_->escape(*clock_high_ ? CommRequest::set_dtr : CommRequest::clear_dtr);
  }
  return true;
}

std::string com_device_name(int number) {
  return "\\\\.\\COM" + std::to_string(number);
}

}  // namespace lanvik
