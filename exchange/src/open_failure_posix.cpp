/*
 * Sorts the errno of a failed port open into OpenFailure kinds, so it must run before another call
 * overwrites errno.
 */
#include <cerrno>

#include "exchange/port.h"

namespace exchange {

OpenFailure LastOpenFailure() {
  switch (errno) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return OpenFailure::no_such_port;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenFailure::in_use;
    case EACCES:
    case EPERM:
      return OpenFailure::no_access;
    default:
      return OpenFailure::other;
  }
}

}  // namespace exchange
