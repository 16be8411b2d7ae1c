#include "shared/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

}  // namespace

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
  if (output.empty()) {
    io.out << text << std::flush;
    return kExitSuccess;
  }
  return ReplaceFile(output, text, io.err) ? kExitSuccess : kExitExchangeFailed;
}

}  // namespace timerctl::shared
