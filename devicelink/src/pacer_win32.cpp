#include "lanvik/internal/pacer_win32.h"

#include <mmsystem.h>

// Windows 10 1803 and later; older systems refuse the flag.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace lanvik {
namespace {

constexpr LONGLONG kHundredNsPerSecond = 10'000'000;
constexpr LONGLONG kHundredNsPerMs = 10'000;

// Each wait sleeps on the timer, which may fire a little before its due time
// on the counter's scale; up to this much left over is finished by watching
// the counter. More left means the timer woke far too early: it is set again.
constexpr LONGLONG kSpinLimit = kHundredNsPerMs;

constexpr LONGLONG ceil_div(LONGLONG value, LONGLONG divisor) {
  return (value + divisor - 1) / divisor;
}

}  // namespace

Win32Pacer::Timer::Timer() {
  constexpr DWORD kAccess = TIMER_MODIFY_STATE | SYNCHRONIZE;
  handle_ =
      ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, kAccess);
  if (handle_ == nullptr) {
    // A plain timer fires on the system tick; a 1 ms period makes that fine
    // enough for the 2 and 4 ms waits.
    handle_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, kAccess);
    period_raised_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  }
}

Win32Pacer::Timer::~Timer() {
  if (period_raised_) {
    ::timeEndPeriod(1);
  }
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
  }
}

void Win32Pacer::Timer::sleep(LONGLONG hundred_ns) {
  LARGE_INTEGER due;
  due.QuadPart = -hundred_ns;  // negative: relative to now
  if (handle_ != nullptr && ::SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE)) {
    ::WaitForSingleObject(handle_, INFINITE);
    return;
  }
  ::Sleep(static_cast<DWORD>(ceil_div(hundred_ns, kHundredNsPerMs)));
}

Win32Pacer::Win32Pacer() {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart;
  last_change_ = counter();
}

LONGLONG Win32Pacer::counter() {
  LARGE_INTEGER count;
  ::QueryPerformanceCounter(&count);
  return count.QuadPart;
}

Pacer::Clock::time_point Win32Pacer::now() {
  const LONGLONG ticks = counter();
  const auto whole = std::chrono::seconds(ticks / frequency_);
  const auto part = std::chrono::nanoseconds((ticks % frequency_) * 1'000'000'000 / frequency_);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(whole + part));
}

void Win32Pacer::wait(std::chrono::milliseconds duration) {
  const LONGLONG deadline = last_change_ + ceil_div(duration.count() * frequency_, 1000);
  std::optional<Timer> own;  // a wait outside an operation brings its own timer
  Timer& timer = timer_ ? *timer_ : own.emplace();
  for (LONGLONG now = counter(); now < deadline; now = counter()) {
    const LONGLONG left = ceil_div((deadline - now) * kHundredNsPerSecond, frequency_);
    if (left > kSpinLimit) {
      timer.sleep(left);
    } else {
      YieldProcessor();
    }
  }
}

void Win32Pacer::begin_operation() {
  if (!timer_) {
    timer_.emplace();
  }
}

}  // namespace lanvik
