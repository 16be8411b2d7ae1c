#pragma once

// The largest single heap block asked for since the last reset, watched
// over the whole process, Qt's libraries included. CMake picks the watch:
// the C library's allocator wrapped in a plain build, the sanitizer's
// allocator hooks in a sanitizer build.

#include <cstddef>

namespace largest_allocation {

void Reset();
std::size_t Bytes();

// Whether requests that fail count too; the sanitizer's hooks see only the
// blocks handed out. Each watch says.
bool SeesFailedRequests();

// What a watch reports: a block of `size` bytes asked for.
void Note(std::size_t size);

}  // namespace largest_allocation
