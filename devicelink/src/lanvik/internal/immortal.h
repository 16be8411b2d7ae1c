#pragma once

#include <memory>
#include <new>
#include <utility>

namespace lanvik {

// A process-wide object that is never destroyed. Nothing of the library runs
// when it is unloaded or the process exits: a worker thread may still be in
// an exchange then, and must not find its port or pacer gone; and the port is
// closed by comclose only.
template <typename T>
class Immortal {
 public:
  template <typename... Args>
  explicit Immortal(Args&&... args) {
    std::construct_at(pointer(), std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& get() { return *pointer(); }

 private:
  T* pointer() { return std::launder(reinterpret_cast<T*>(storage_)); }

  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace lanvik
