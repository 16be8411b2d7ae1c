// The sanitizer's allocator owns malloc in a sanitizer build; its hooks
// report every block it hands out.

#include <cstddef>

#include "largest_allocation.h"

// The sanitizer runtimes' own entry point; GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void* block, std::size_t size),
    void (*free_hook)(const volatile void* block));

namespace {

void OnAllocation(const volatile void*, std::size_t size) {
  largest_allocation::Note(size);
}

void OnFree(const volatile void*) {}

[[maybe_unused]] const int kInstalled =
    __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree);

}  // namespace

namespace largest_allocation {

bool SeesFailedRequests() {
  return false;
}

}  // namespace largest_allocation
