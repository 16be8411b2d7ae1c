// Wraps the C library's malloc, calloc and realloc for the whole process.
// The blocks still come from the C library's own heap, so its free and the
// rest of its allocator go on working with them.

#include <cstddef>
#include <limits>

#include "largest_allocation.h"

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

using largest_allocation::Note;

extern "C" void* malloc(std::size_t size) {
  Note(size);
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  Note(__builtin_mul_overflow(count, size, &bytes) ? std::numeric_limits<std::size_t>::max()
                                                   : bytes);
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  Note(size);
  return __libc_realloc(block, size);
}

namespace largest_allocation {

bool SeesFailedRequests() {
  return true;
}

}  // namespace largest_allocation
