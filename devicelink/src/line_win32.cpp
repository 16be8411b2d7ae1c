#include "lanvik/internal/line_win32.h"

#include <windows.h>

#include <cerrno>

#include "lanvik/internal/comm_line.h"

namespace lanvik {
namespace {

// Owns the handle. No port settings are made (no DCB, time-outs or buffers):
// only the control lines are used.
class Win32Port final : public CommPort {
 public:
  explicit Win32Port(HANDLE handle) : handle_(handle) {}
  ~Win32Port() override { ::CloseHandle(handle_); }
  Win32Port(const Win32Port&) = delete;
  Win32Port& operator=(const Win32Port&) = delete;

  bool escape(CommRequest request) override {
    return ::EscapeCommFunction(handle_, code(request)) != FALSE;
  }
  std::optional<bool> cts_on() override {
    DWORD status = 0;
    if (!::GetCommModemStatus(handle_, &status)) {
      return std::nullopt;
    }
    return (status & MS_CTS_ON) != 0;
  }

 private:
  static DWORD code(CommRequest request) {
    switch (request) {
      case CommRequest::set_dtr:
        return SETDTR;
      case CommRequest::clear_dtr:
        return CLRDTR;
      case CommRequest::set_rts:
        return SETRTS;
      case CommRequest::clear_rts:
        return CLRRTS;
    }
    return CLRDTR;
  }

  HANDLE handle_;
};

}  // namespace

std::unique_ptr<Line> open_com(int number, Pacer& pacer) {
  // Share mode 0: a port that another process holds does not open. Nothing
  // is ever read or written, so the overlapped flag changes no call made here.
  HANDLE handle =
      ::CreateFileA(com_device_name(number).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // errno as the POSIX build gives it: a port another program holds is
    // refused with access denied on Windows.
    switch (::GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        errno = EBUSY;
        break;
      default:
        errno = EIO;
        break;
    }
    return nullptr;
  }
  return std::make_unique<CommLine>(std::make_unique<Win32Port>(handle), pacer);
}

}  // namespace lanvik
