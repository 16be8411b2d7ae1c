#include "largest_allocation.h"

#include <atomic>

namespace largest_allocation {
namespace {

// Constant-initialised: a watch may see blocks asked for before any
// constructor has run.
std::atomic<std::size_t> largest{0};

}  // namespace

void Note(std::size_t size) {
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void Reset() {
  largest.store(0, std::memory_order_relaxed);
}

std::size_t Bytes() {
  return largest.load(std::memory_order_relaxed);
}

}  // namespace largest_allocation
