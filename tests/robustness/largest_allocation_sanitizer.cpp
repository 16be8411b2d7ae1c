// The sanitizer's allocator owns malloc in a sanitizer build; its hooks
// report every block it hands out.

#include <atomic>
#include <cstddef>

#include "largest_allocation.h"

// The sanitizer runtimes' own entry point; GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void* block, std::size_t size),
    void (*free_hook)(const volatile void* block));

namespace {

std::atomic<std::size_t> largest{0};

void OnAllocation(const volatile void*, std::size_t size) {
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void OnFree(const volatile void*) {}

[[maybe_unused]] const int kInstalled =
    __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree);

}  // namespace

namespace largest_allocation {

void Reset() {
  largest.store(0, std::memory_order_relaxed);
}

std::size_t Bytes() {
  return largest.load(std::memory_order_relaxed);
}

bool SeesFailedRequests() {
  return false;
}

}  // namespace largest_allocation
