// On x86-64 the caller removes the arguments, so there is nothing to
// measure; the exports here take at most one argument, passed in a register.
#include <cstring>

#include "stack_probe.h"

ProbedCall probe_call(FARPROC function, const void* args, std::uint32_t size) {
  std::uintptr_t first = 0;
  std::memcpy(&first, args, size < sizeof first ? size : sizeof first);
  // A function that takes no argument ignores the register.
  // Through void (*)(), the one cast the compiler accepts between unrelated
  // function types.
  const auto call =
      reinterpret_cast<std::int32_t (*)(std::uintptr_t)>(reinterpret_cast<void (*)()>(function));
  return {call(first), std::nullopt};
}
