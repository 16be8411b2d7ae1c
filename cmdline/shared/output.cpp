#include "shared/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "shared/exit_status.h"

namespace timerctl::shared {
namespace {

void Message(std::ostream& err, const std::string& text) {
  err << "timerctl: " << text << '\n' << std::flush;
}

// What a new file gets from the process: the mode an existing file has, so
// that replacing a backup keeps who may read it; else what the umask
// leaves of read and write for all.
mode_t ModeFor(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    return existing.st_mode & 07777;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The name a file finally has, each link followed from its own folder; none
// when a link leads into /proc, where links name open files (/dev/stdout,
// /dev/fd/N) rather than places in a folder.
std::optional<std::string> FinalName(std::string path) {
  // As many as the kernel follows; past that the open reports the loop.
  constexpr int kMaxLinks = 40;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat status {};
    std::error_code error;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return path;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) {
      return path;
    }
    path = (target.is_absolute() ? target : std::filesystem::path(path).parent_path() / target)
               .lexically_normal()
               .string();
    if (path.starts_with("/proc/")) {
      return std::nullopt;
    }
  }
  return path;
}

// Whether what `path` names is a regular file, or nothing yet.
bool IsFileOrMissing(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) != 0 ? errno == ENOENT : S_ISREG(status.st_mode);
}

// A pipe, a device or an open file is written as standard output is, at its
// end: renaming over it would put a file in its place, and truncating the
// file behind /dev/stdout would undo what the shell's ">>" asked for.
bool WriteThrough(const std::string& path, const std::string& text, std::ostream& err) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Message(err, "cannot write " + path + ": " + std::strerror(errno));
    return false;
  }
  const bool written = WriteAll(fd, text);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    Message(err, "cannot write " + path + ": " + std::strerror(!written ? writeError : errno) +
                     "; what was written there is incomplete");
    return false;
  }
  return true;
}

// Written in full to a new file beside `path`, which then takes its name,
// so that on any failure the file is left as it was.
bool ReplaceFile(const std::string& path, const std::string& text, std::ostream& err) {
  const std::filesystem::path target(path);
  // Built with append, not "." + leaf: GCC 12 at -O3 reports a false overlap
  // in operator+(const char*, std::string&&).
  std::string leaf(".");
  leaf.append(target.filename().string()).append(".XXXXXX");
  const std::string pattern = (target.parent_path() / leaf).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    Message(err, "cannot write " + path + ": " + std::strerror(errno));
    return false;
  }
  const bool written = ::fchmod(fd, ModeFor(path)) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(name.data(), path.c_str()) != 0) {
    const int error = !written ? writeError : errno;
    ::unlink(name.data());
    Message(err, "cannot write " + path + ": " + std::strerror(error) + "; it is left as it was");
    return false;
  }
  return true;
}

}  // namespace

bool WriteOutputFile(const std::string& path, const std::string& text, std::ostream& err) {
  const std::optional<std::string> name = FinalName(path);
  if (name && IsFileOrMissing(*name)) {
    return ReplaceFile(*name, text, err);
  }
  return WriteThrough(name.value_or(path), text, err);
}

bool FlushOutput(std::ostream& out, std::ostream& err) {
  errno = 0;
  if (out.flush()) {
    return true;
  }
  const int error = errno;
  Message(err, std::string("cannot write standard output") +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                   "; what was printed there is incomplete");
  return false;
}

int Deliver(const std::string& text, const std::string& output, const Streams& io) {
  if (output.empty() || output == "-") {
    io.out << text << std::flush;
    return kExitSuccess;
  }
  return WriteOutputFile(output, text, io.err) ? kExitSuccess : kExitExchangeFailed;
}

}  // namespace timerctl::shared
