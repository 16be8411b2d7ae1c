/*
 * Ties the library's open port to a Port's lifetime, keeping the reason when opening fails.
 */
#include "exchange/port.h"

#include "lanvik.h"

namespace exchange {

Port::Port(int number) : number_(number) {
  if (cominit(number) != 0) {
    failure_ = LastOpenFailure();
  } else {
    failure_.reset();
  }
}

Port::~Port() {
  if (is_open()) {
    comclose();
  }
}

}  // namespace exchange
