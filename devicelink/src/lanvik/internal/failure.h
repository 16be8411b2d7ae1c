#pragma once

namespace lanvik {

// Why an exchange or a call failed. Each is one errno value a caller sees
// after -1 (errno_of).
enum class Failure {
  // The computer held the library up past the device's limit between two
  // clock edges: the device gave the exchange up.
  stalled,
  // CTS never went high: every bit read 0.
  nothing_attached,
  // CTS never went low: every bit read 1, as on a port that carries no CTS.
  no_cts,
  // The marker or the end mark was wrong: something answered, garbled.
  garbled,
  // A line call failed: the port vanished.
  port_gone,
  // Another call of the library is running in this process.
  busy,
  // No port is open.
  no_port,
  // A null pointer where a result goes or a table is read.
  bad_pointer,
};

int errno_of(Failure failure);

}  // namespace lanvik
