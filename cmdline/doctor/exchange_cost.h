#pragma once

// What an exchange costs on a port: the library's own protocol, run on lines
// that go nowhere, counting its fixed waits and its line calls. On a real
// port every call adds its own time to the waits, which count from the line
// change it made.

#include <chrono>

namespace timerctl::doctor {

struct ExchangeCost {
  using Milliseconds = std::chrono::duration<double, std::milli>;

  std::chrono::milliseconds waits{0};
  int calls = 0;

  // How long the exchange takes on a port whose line calls take `perCall`.
  Milliseconds On(Milliseconds perCall) const { return waits + calls * perCall; }
};

ExchangeCost ReadAllCost();   // getall
ExchangeCost WriteAllCost();  // setall
ExchangeCost GetStateCost();  // getstate

}  // namespace timerctl::doctor
