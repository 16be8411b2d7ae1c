#include "exchange/operations.h"

namespace exchange {

Reading read_all(const Port&) {
  Reading reading;
  reading.valid = getall(&reading.image) == 0;
  return reading;
}

}  // namespace exchange
