// The real ports of a POSIX machine, paced on the monotonic clock.
#include <unistd.h>

#include <cerrno>

#include "lanvik/internal/immortal.h"
#include "lanvik/internal/line_posix.h"
#include "lanvik/internal/pacer_monotonic.h"

namespace lanvik {
namespace {

class PosixBackend final : public Backend {
 public:
  Pacer& pacer() override { return pacer_; }
  std::unique_ptr<Line> open(int number) override {
    const auto path =
        port_path(number, [](const std::string& p) { return ::access(p.c_str(), F_OK) == 0; });
    if (!path) {
      errno = ENOENT;
      return nullptr;
    }
    // Not even opened: driving its lines would disturb the kernel's
    // messages and a login on it.
    if (console_reason(kernel_name(*path))) {
      errno = EBUSY;
      return nullptr;
    }
    return open_serial(*path, pacer_);
  }

 private:
  MonotonicPacer pacer_;
};

}  // namespace

Backend& default_backend() {
  static Immortal<PosixBackend> backend;
  return backend.get();
}

}  // namespace lanvik
