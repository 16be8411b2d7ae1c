#include "exchange/port.h"

namespace exchange {

Reading Port::ReadAll() const {
  Reading reading;
  reading.valid = getall(&reading.image) == 0;
  return reading;
}

}  // namespace exchange
