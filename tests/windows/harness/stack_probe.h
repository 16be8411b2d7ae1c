#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

// One call of an export as its callers make it: arguments laid out as pushed
// right to left, first argument at the lowest address.
struct ProbedCall {
  std::int32_t result;
  // Bytes of arguments the callee removed from the stack; none where the
  // convention has the caller clean up (x86-64).
  std::optional<std::uint32_t> removed;
};

ProbedCall probe_call(FARPROC function, const void* args, std::uint32_t size);
