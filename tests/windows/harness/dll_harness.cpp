// Loads lanvik.dll by name the way its callers do and checks what they rely
// on: each export found by its name and by its ordinal, each call removing
// exactly its arguments from the stack, and the results on a machine with no
// device. Prints one line per check; exits 1 when any failed.
//
// Only port numbers that name no device are opened: under Wine COM1-COM4 lead
// to the host's own serial lines.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lanvik.h"
#include "stack_probe.h"

namespace {

struct Export {
  const char* name;
  WORD ordinal;
  std::uint32_t argument_bytes;
};

constexpr Export kGetall{"getall", 2, 4};
constexpr Export kComclose{"comclose", 9, 0};
constexpr Export kCominit{"cominit", 10, 4};

constexpr std::array<Export, 10> kExports{{
    {"setall", 1, 76},
    kGetall,
    {"setalarm", 3, 4},
    {"getalarm", 4, 4},
    {"setstate", 5, 16},
    {"getstate", 6, 16},
    {"gettime", 7, 16},
    {"settime", 8, 16},
    kComclose,
    kCominit,
}};

// Numbers that name no device: below 1, and far above the ports a machine
// has. Never 1-4.
constexpr std::array<std::int32_t, 3> kNoSuchPorts{0, -3, 99};
static_assert(std::none_of(kNoSuchPorts.begin(), kNoSuchPorts.end(),
                           [](std::int32_t port) { return port >= 1 && port <= 4; }));

// Start sequence 5 x 2 ms, then 74 bytes of 8 bits at 8 ms each.
constexpr double kGetallMinimumMs = 5 * 2 + 74 * 8 * 8;

class Checks {
 public:
  void expect(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) {
      ++failures_;
    }
  }
  int exit_code() const {
    std::printf("%d failed\n", failures_);
    return failures_ == 0 ? 0 : 1;
  }

 private:
  int failures_ = 0;
};

// A call of `e` checked for its result and for the stack it leaves.
void expect_call(Checks& checks, HMODULE dll, const Export& e, const void* args,
                 std::int32_t expected, const std::string& what) {
  const FARPROC function = ::GetProcAddress(dll, e.name);
  if (function == nullptr) {
    checks.expect(false, what + ": " + e.name + " not found");
    return;
  }
  const ProbedCall call = probe_call(function, args, e.argument_bytes);
  checks.expect(call.result == expected, what + " returns " + std::to_string(call.result) +
                                             ", wanted " + std::to_string(expected));
  if (call.removed) {
    checks.expect(*call.removed == e.argument_bytes,
                  what + " removes " + std::to_string(*call.removed) + " bytes of arguments, " +
                      std::to_string(e.argument_bytes) + " pushed");
  }
}

// Each export by its plain name and by its ordinal, the same function; no
// decorated name and no further ordinal.
void check_lookup(Checks& checks, HMODULE dll) {
  for (const Export& e : kExports) {
    const FARPROC by_name = ::GetProcAddress(dll, e.name);
    const FARPROC by_ordinal = ::GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal));
    checks.expect(by_name != nullptr && by_name == by_ordinal,
                  std::string(e.name) + " by name and as ordinal " + std::to_string(e.ordinal));
    const std::string decorated = std::string(e.name) + "@" + std::to_string(e.argument_bytes);
    checks.expect(::GetProcAddress(dll, decorated.c_str()) == nullptr &&
                      ::GetProcAddress(dll, ("_" + decorated).c_str()) == nullptr,
                  std::string(e.name) + " not exported decorated as well");
  }
  checks.expect(::GetProcAddress(dll, MAKEINTRESOURCEA(11)) == nullptr, "no ordinal 11");
}

void check_port_calls(Checks& checks, HMODULE dll) {
  for (std::int32_t port : kNoSuchPorts) {
    const std::array<std::int32_t, 1> args{port};
    errno = 0;
    expect_call(checks, dll, kCominit, args.data(), -1, "cominit(" + std::to_string(port) + ")");
    checks.expect(errno == ENOENT, "cominit(" + std::to_string(port) + ") says ENOENT, errno " +
                                       std::to_string(errno));
  }
  const std::int32_t none = 0;
  errno = 0;
  expect_call(checks, dll, kComclose, &none, -1, "comclose() with no port open");
  checks.expect(errno == EBADF, "comclose() with no port open says EBADF");
}

// With no port the call fails at once (EBADF in the C runtime's errno,
// which the DLL and this program share) and delivers all zeros.
void check_getall(Checks& checks, HMODULE dll) {
  TDeviceImage image;
  std::memset(&image, 0xA5, sizeof image);
  const std::array<TDeviceImage*, 1> args{&image};
  LARGE_INTEGER frequency, before, after;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&before);
  errno = 0;
  expect_call(checks, dll, kGetall, args.data(), -1, "getall(image) with no port open");
  ::QueryPerformanceCounter(&after);
  checks.expect(errno == EBADF, "getall(image) with no port open says EBADF");

  // Nothing to clock: no exchange's time passes.
  const double ms = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
  std::array<char, 80> took{};
  std::snprintf(took.data(), took.size(), "getall took %.1f ms, far less than %.0f", ms,
                kGetallMinimumMs);
  checks.expect(ms < kGetallMinimumMs / 10, took.data());

  std::array<std::uint8_t, sizeof image> bytes{};
  std::memcpy(bytes.data(), &image, sizeof image);
  const bool zeros = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  checks.expect(zeros, "getall(image) with no port open leaves 74 zero bytes");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Checks checks;

  // The bare name, as callers give it: the loader adds the extension and
  // searches the program's folder first.
  HMODULE dll = ::LoadLibraryA("lanvik");
  checks.expect(dll != nullptr, "LoadLibraryA(\"lanvik\")");
  if (dll != nullptr) {
    check_lookup(checks, dll);
    check_port_calls(checks, dll);
    check_getall(checks, dll);
    ::FreeLibrary(dll);
  }
  return checks.exit_code();
}
