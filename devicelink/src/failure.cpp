/*
 * Translates a failure into its errno value with a switch that has no default label, so compilers
 * can warn when a new enumerator lacks a case.
 */
#include "lanvik/internal/failure.h"

#include <cerrno>

namespace lanvik {

int errno_of(Failure failure) {
  switch (failure) {
    case Failure::stalled:
      return ETIMEDOUT;
    case Failure::nothing_attached:
      return ENXIO;
    case Failure::no_cts:
      return EPROTO;
    case Failure::garbled:
      return EILSEQ;
    case Failure::port_gone:
      return EIO;
    case Failure::busy:
      return EBUSY;
    case Failure::no_port:
      return EBADF;
    case Failure::bad_pointer:
      return EINVAL;
  }
  // Reached only by a value that matches no enumerator.
  return EIO;
}

}  // namespace lanvik
