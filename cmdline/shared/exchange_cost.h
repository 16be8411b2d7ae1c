#pragma once

// What an exchange costs: the library's own protocol, run on lines that go
// nowhere, counting its fixed waits and its line calls. The waits are the
// least an exchange takes, which the progress line counts up to; doctor adds
// what the line calls take on a real port, where every call adds its own
// time to the waits, which count from the line change it made.

#include <chrono>

namespace timerctl::shared {

struct ExchangeCost {
  using Milliseconds = std::chrono::duration<double, std::milli>;

  std::chrono::milliseconds waits{0};
  int calls = 0;

  // How long the exchange takes on a port whose line calls take `perCall`.
  Milliseconds On(Milliseconds perCall) const { return waits + calls * perCall; }
};

ExchangeCost GetAllCost();
ExchangeCost SetAllCost();
ExchangeCost GetStateCost();
ExchangeCost SetStateCost();
ExchangeCost GetTimeCost();
ExchangeCost SetTimeCost();

}  // namespace timerctl::shared
