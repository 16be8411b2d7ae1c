#pragma once

// The exit statuses of every command, which scripts test.

namespace timerctl::shared {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitExchangeFailed = 1;  // no valid answer, or the port did not open
inline constexpr int kExitUsage = 2;           // bad arguments, document or settings

}  // namespace timerctl::shared
