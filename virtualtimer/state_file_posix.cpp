// The state file on a POSIX system: written through mkstemp and rename, and
// found under the user's cache folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "virtualtimer/state_file.h"

namespace virtualtimer {

bool write_state_file(const std::filesystem::path& path, const SavedState& state) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  // A name of its own for each writer, so two processes never share one
  // half-written temporary.
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    return false;
  }
  const std::string text = format_state(state);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  if (written != text.size() || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<StateFileVersion> state_file_version(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return StateFileVersion{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

PortLock::PortLock(const std::filesystem::path& state_file, int port) {
  std::error_code error;
  if (state_file.has_parent_path()) {
    std::filesystem::create_directories(state_file.parent_path(), error);
  }
  const int fd =
      ::open(port_lock_path(state_file, port).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  // flock, not fcntl's record locks: those are shared by every descriptor
  // of a process, so a second open in this process would not see the first.
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    outcome_ = errno == EWOULDBLOCK ? Outcome::held_elsewhere : Outcome::no_lock;
    ::close(fd);
    return;
  }
  handle_ = fd;
  outcome_ = Outcome::taken;
}

PortLock::~PortLock() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
}

std::optional<std::filesystem::path> default_state_path() {
  return state_path(std::getenv(kStateFileVariable), std::getenv("XDG_CACHE_HOME"),
                    std::getenv("HOME"));
}

}  // namespace virtualtimer
