#pragma once

// The port the library talks to, held for as long as a Port lives: cominit
// on the way in, comclose on every way out, so that no path leaves the
// library holding it. The library has one port a process, so there is one
// Port at a time; choosing another destroys the old one first.

#include <cstdint>
#include <optional>

namespace exchange {

// Why a port did not open.
enum class OpenFailure : std::uint8_t {
  no_such_port,
  in_use,  // another program holds it
  no_access,
  other,
};

class Port {
 public:
  // No port chosen: nothing is opened, and an exchange finds nothing on
  // the line.
  Port() = default;
  // COM `number`, 1 for COM1.
  explicit Port(int number);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  int number() const { return number_; }
  bool is_open() const { return !failure_; }
  // Why it did not open; empty when it did.
  std::optional<OpenFailure> failure() const { return failure_; }

 private:
  int number_ = 0;
  std::optional<OpenFailure> failure_ = OpenFailure::no_such_port;
};

// Why the cominit that has just failed on this thread did, from what the
// system told the library.
OpenFailure LastOpenFailure();

}  // namespace exchange
