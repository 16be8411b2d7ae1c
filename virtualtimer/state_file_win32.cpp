// The state file on Windows: written to a temporary beside it and moved
// over it, and found under the user's local application data.
#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

#include "virtualtimer/state_file.h"

namespace virtualtimer {
namespace {

// None when the variable is not set; it may be set and empty.
std::optional<std::wstring> environment_value(std::wstring_view name) {
  const std::wstring key(name);
  // With no buffer the call returns the size needed, counting the terminating null, so a variable
  // that is set but empty gives 1 and only a failed lookup gives 0. A four-character value gives 5
  // here and 4 from the second call, which leaves the null out.
  const DWORD size = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), size);
  // If the value grew between the two calls, the second returns a size that no longer fits and the
  // buffer can't be used; the result is then empty.
  value.resize(length < size ? length : 0);
  return value;
}

// Sole owner of a file handle: copying is deleted because two owners would close the same handle
// twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    const bool closed = !valid() || ::CloseHandle(handle_) != 0;
    // Marked invalid so that the destructor does nothing after an explicit close, and a repeated
    // close reports success.
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool write_state_file(const std::filesystem::path& path, const SavedState& state) {
  std::error_code error;
  if (path.has_parent_path()) {
    // A failure here is not checked, since creating the temporary then fails and reports it.
    std::filesystem::create_directories(path.parent_path(), error);
  }
  // A name of its own for each process, so two never share one
  // half-written temporary; within one, the backend saves under its lock.
  const std::wstring temporary =
      path.wstring() + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  // CREATE_ALWAYS empties a temporary left behind by an earlier process that had the same id.
  Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return false;
  }
  const std::string text = format_state(state);
  DWORD written = 0;
  const bool whole = ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                                 nullptr) != 0 &&
                     written == text.size();
  // Closed before the move, because a file opened without sharing can't be renamed while its
  // handle is open.
  const bool closed = file.close();
  if (!whole || !closed ||
      ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// The backend compares this with the version it last knew to decide whether to read the file
// again, and takes nullopt to mean that the file is gone.
std::optional<StateFileVersion> state_file_version(const std::filesystem::path& path) {
  Handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || ::GetFileInformationByHandle(file.get(), &info) == 0) {
    return std::nullopt;
  }
  // With high 1 and low 5 this gives 4294967296 + 5 = 4294967301.
  const auto join = [](DWORD high, DWORD low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
  };
  // FILETIME counts 100 ns.
  const auto modified =
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return StateFileVersion{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                          join(info.nFileSizeHigh, info.nFileSizeLow),
                          static_cast<std::int64_t>(modified) * 100};
}

PortLock::PortLock(const std::filesystem::path& state_file, int port) {
  std::error_code error;
  if (state_file.has_parent_path()) {
    std::filesystem::create_directories(state_file.parent_path(), error);
  }
  // Opened without sharing: a second open, in any process, fails until
  // this handle closes.
  const HANDLE handle = ::CreateFileW(port_lock_path(state_file, port).wstring().c_str(),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The backend refuses the port with EBUSY on held_elsewhere, but opens it on no_lock, so a
    // folder that can't be written doesn't block the port.
    outcome_ =
        ::GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::held_elsewhere : Outcome::no_lock;
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  outcome_ = Outcome::taken;
}

PortLock::~PortLock() {
  // Closing the handle is what frees the port; the lock file stays on disk, and OPEN_ALWAYS
  // accepts it next time.
  if (outcome_ == Outcome::taken) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  }
}

std::optional<std::filesystem::path> default_state_path() {
  const std::string_view variable(kStateFileVariable);
  if (const auto named = environment_value(std::wstring(variable.begin(), variable.end()))) {
    // Set but empty means no state file at all, without falling back to LOCALAPPDATA.
    if (named->empty()) {
      return std::nullopt;
    }
    return std::filesystem::path(*named);
  }
  const auto local = environment_value(L"LOCALAPPDATA");
  // An empty folder would make the path below relative to the current directory.
  if (!local || local->empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(*local) / L"lanvik" / L"virtualtimer.state";
}

}  // namespace virtualtimer
