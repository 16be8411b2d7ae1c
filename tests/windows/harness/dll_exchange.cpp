// Runs one whole exchange through lanvik.dll, loaded by name as its callers
// load it, on the port given:
//
//   lanvik_exchange.exe PORT IMAGE WEEKDAY HOURS MINUTES SECONDS
//
// cominit(PORT), getall, setall(IMAGE: 148 hex digits), settime(WEEKDAY,
// HOURS, MINUTES, SECONDS), gettime, comclose. An exchange the library
// reports stalled (ETIMEDOUT: the machine held the program up past the
// device's limit, as beside another build) is made again, three tries in
// all, as the program's callers do. Prints one line per call, its last try
// timed,
//
//   getall result=0 ms=4791.250 minimum=4746 tries=1 errno=0 image=f500...
//   gettime result=0 ms=590.112 minimum=586 tries=2 errno=0 clock=3,12,34,56
//
// and exits 0 when every call returned 0, 1 when one did not, 2 on bad
// arguments or a DLL that does not load. What the device received is for
// the caller to check on the device's side.
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lanvik.h"

namespace {

// The sums of each operation's fixed waits: a start sequence of 5 x 2 ms,
// 8 ms a bit received, 10 ms a bit sent.
constexpr int kStartMs = 5 * 2;
constexpr int kReceiveImageMs = 74 * 8 * 8;
constexpr int kReceiveHeadMs = 9 * 8 * 8;
constexpr int kSendImageMs = 74 * 8 * 10;
constexpr int kSendHeadMs = 9 * 8 * 10;
constexpr int kGetallMs = kStartMs + kReceiveImageMs;
constexpr int kSetallMs = kStartMs + kReceiveImageMs + kSendImageMs;
constexpr int kSettimeMs = kStartMs + kReceiveImageMs + kSendHeadMs;
constexpr int kGettimeMs = kStartMs + kReceiveHeadMs;

template <typename Function>
Function find(HMODULE dll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
}

class Stopwatch {
 public:
  Stopwatch() {
    ::QueryPerformanceFrequency(&frequency_);
    ::QueryPerformanceCounter(&start_);
  }
  double ms() const {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

std::string hex(const TDeviceImage& image) {
  std::array<std::uint8_t, sizeof image> bytes{};
  std::memcpy(bytes.data(), &image, sizeof image);
  std::string text;
  for (std::uint8_t b : bytes) {
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02x", b);
    text += digits.data();
  }
  return text;
}

bool parse_hex(const char* text, TDeviceImage& image) {
  if (std::strlen(text) != 2 * sizeof image) {
    return false;
  }
  std::array<std::uint8_t, sizeof image> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string pair(text + 2 * i, 2);
    char* end = nullptr;
    bytes[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), &end, 16));
    if (end != pair.c_str() + 2) {
      return false;
    }
  }
  std::memcpy(&image, bytes.data(), sizeof image);
  return true;
}

struct Tried {
  std::int32_t result = -1;
  double ms = 0;  // of the last try
  int tries = 0;
  int error = 0;  // errno after the last try, 0 when it returned 0
};

constexpr int kTries = 3;

// `call()` again while the library says the machine stalled it. The
// harness is built with the DLL's own toolchain, so its errno is the one
// the DLL sets.
template <typename Call>
Tried unless_stalled(const Call& call) {
  Tried tried;
  do {
    errno = 0;
    const Stopwatch watch;
    tried.result = call();
    tried.ms = watch.ms();
    tried.error = tried.result == 0 ? 0 : errno;
    ++tried.tries;
  } while (tried.result != 0 && tried.error == ETIMEDOUT && tried.tries < kTries);
  return tried;
}

void report(const char* name, const Tried& tried, int minimum, const std::string& extra = {}) {
  std::printf("%s result=%d ms=%.3f minimum=%d tries=%d errno=%d%s%s\n", name,
              static_cast<int>(tried.result), tried.ms, minimum, tried.tries, tried.error,
              extra.empty() ? "" : " ", extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  TDeviceImage image_to_send;
  if (argc != 7 || !parse_hex(argv[2], image_to_send)) {
    std::fprintf(stderr, "usage: lanvik_exchange PORT IMAGE WEEKDAY HOURS MINUTES SECONDS\n");
    return 2;
  }
  const auto number = [&](int index) { return static_cast<std::int32_t>(std::atoi(argv[index])); };

  HMODULE dll = ::LoadLibraryA("lanvik");
  if (dll == nullptr) {
    std::fprintf(stderr, "lanvik.dll did not load\n");
    return 2;
  }
  const auto dll_cominit = find<decltype(&cominit)>(dll, "cominit");
  const auto dll_comclose = find<decltype(&comclose)>(dll, "comclose");
  const auto dll_getall = find<decltype(&getall)>(dll, "getall");
  const auto dll_setall = find<decltype(&setall)>(dll, "setall");
  const auto dll_settime = find<decltype(&settime)>(dll, "settime");
  const auto dll_gettime = find<decltype(&gettime)>(dll, "gettime");
  if (!dll_cominit || !dll_comclose || !dll_getall || !dll_setall || !dll_settime || !dll_gettime) {
    std::fprintf(stderr, "lanvik.dll lacks an export\n");
    return 2;
  }

  bool all_ok = true;
  const auto note = [&](std::int32_t result) {
    all_ok = all_ok && result == 0;
    return result;
  };
  const auto noted = [&](const Tried& tried) {
    note(tried.result);
    return tried;
  };

  const std::int32_t opened = note(dll_cominit(number(1)));
  std::printf("cominit result=%d\n", static_cast<int>(opened));
  if (opened != 0) {
    return 1;
  }

  TDeviceImage image_read;
  std::memset(&image_read, 0, sizeof image_read);
  {
    const Tried tried = noted(unless_stalled([&] { return dll_getall(&image_read); }));
    report("getall", tried, kGetallMs, "image=" + hex(image_read));
  }
  report("setall", noted(unless_stalled([&] { return dll_setall(image_to_send); })), kSetallMs);
  report("settime", noted(unless_stalled([&] {
           return dll_settime(number(3), number(4), number(5), number(6));
         })),
         kSettimeMs);
  {
    std::uint8_t weekday = 0, hours = 0, minutes = 0, seconds = 0;
    const Tried tried =
        noted(unless_stalled([&] { return dll_gettime(&weekday, &hours, &minutes, &seconds); }));
    std::array<char, 32> clock{};
    std::snprintf(clock.data(), clock.size(), "clock=%u,%u,%u,%u", weekday, hours, minutes,
                  seconds);
    report("gettime", tried, kGettimeMs, clock.data());
  }
  std::printf("comclose result=%d\n", static_cast<int>(note(dll_comclose())));
  ::FreeLibrary(dll);
  return all_ok ? 0 : 1;
}
