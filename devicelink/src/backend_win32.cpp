// The real ports of a Windows machine, paced on the performance counter.
#include "lanvik/internal/immortal.h"
#include "lanvik/internal/line_win32.h"
#include "lanvik/internal/pacer_win32.h"

namespace lanvik {
namespace {

class Win32Backend final : public Backend {
 public:
  Pacer& pacer() override { return pacer_; }
  std::unique_ptr<Line> open(int number) override { return open_com(number, pacer_); }

 private:
  Win32Pacer pacer_;
};

}  // namespace

Backend& default_backend() {
  static Immortal<Win32Backend> backend;
  return backend.get();
}

}  // namespace lanvik
