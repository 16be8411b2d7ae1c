#include <cerrno>

#include "exchange/port.h"
#include "retried.h"

namespace exchange {

Reading Port::ReadAll(const TryNote& note) const {
  return Retried(note, [] {
    Reading reading;
    errno = 0;
    reading.valid = getall(&reading.image) == 0;
    reading.error = reading.valid ? 0 : errno;
    return reading;
  });
}

}  // namespace exchange
