#include "shared/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "shared/exit_status.h"

namespace timerctl::shared {
namespace {

namespace fs = std::filesystem;

void Message(std::ostream& err, const std::string& text) {
  err << "timerctl: " << text << '\n' << std::flush;
}

// What the umask leaves of read and write for all: the mode of a file made
// anew.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The new file `fd` takes over from the file `path` names: its mode, so that
// replacing a backup keeps who may read it, and its owner and group, so that
// root's nightly job leaves a user's backup the user's. Only root may give a
// file away; anyone else keeps the group where they are in it. Without a
// file there yet, what the umask leaves.
bool TakeOver(int fd, const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) {
    return ::fchmod(fd, NewFileMode()) == 0;
  }
  if (::geteuid() == 0) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      return false;
    }
  } else if (existing.st_gid != ::getegid()) {
    [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  // After the owner: a change of owner clears the set-ID bits.
  return ::fchmod(fd, existing.st_mode & 07777) == 0;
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

// The folder `path` is in as the kernel reaches it, each link and ".." in
// it resolved; none when it cannot be reached.
std::optional<fs::path> RealFolder(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
  if (!real) {
    return std::nullopt;
  }
  return fs::path(real.get());
}

// The name the file `path` finally has, in its real folder: each link's
// target taken from the real folder of the link, as the kernel follows it
// ("dirlink/f" linking to "../g" names the g beside the folder dirlink
// leads to, not the one beside dirlink). None when it lies in /proc, where
// links name open files (/dev/stdout, /dev/fd/N) rather than places in a
// folder. A path that names no file in a folder is left as it is, for the
// open to say what is wrong.
std::optional<std::string> FinalName(const std::string& given) {
  // As many as the kernel follows; past that the open reports the loop.
  constexpr int kMaxLinks = 40;
  fs::path path(given);
  for (int links = 0; links <= kMaxLinks; ++links) {
    const fs::path leaf = path.filename();
    if (leaf.empty() || leaf == "." || leaf == "..") {
      return path.string();
    }
    const std::optional<fs::path> folder = RealFolder(path);
    if (!folder) {
      return path.string();
    }
    const fs::path name = *folder / leaf;
    if (name.string().starts_with("/proc/")) {
      return std::nullopt;
    }
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return name.string();
    }
    std::error_code error;
    const fs::path target = fs::read_symlink(name, error);
    if (error) {
      return name.string();
    }
    path = target.is_absolute() ? target : *folder / target;
  }
  return path.string();
}

// Whether what `path` names is a regular file, or nothing yet.
bool IsFileOrMissing(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) != 0 ? errno == ENOENT : S_ISREG(status.st_mode);
}

// A pipe, a device or an open file is written as standard output is, at its
// end: renaming over it would put a file in its place, and truncating the
// file behind /dev/stdout would undo what the shell's ">>" asked for.
// Messages name the file as it was given.
bool WriteThrough(const std::string& path, const std::string& given, const std::string& text,
                  std::ostream& err) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Message(err, "cannot write " + given + ": " + std::strerror(errno));
    return false;
  }
  const bool written = WriteAll(fd, text);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    Message(err, "cannot write " + given + ": " + std::strerror(!written ? writeError : errno) +
                     "; what was written there is incomplete");
    return false;
  }
  return true;
}

// The folder does not let this user make the new file the replacement is
// written to: named as what refuses, since the file itself may well be
// writable, and --in-place offered where it is.
void FolderRefuses(const std::string& name, const std::string& given, int error,
                   std::ostream& err) {
  const std::string folder = fs::path(name).parent_path().string();
  std::string text = "cannot write " + given + ": the folder " + folder +
                     " takes no new file from this user (" + std::strerror(error) +
                     "), and the file is replaced by a new one written beside it";
  if (::access(name.c_str(), W_OK) == 0) {
    text +=
        "; --in-place writes into the file itself, which a failed write then leaves "
        "incomplete";
  }
  Message(err, text);
}

// Written in full to a new file beside `name`, which then takes its name,
// so that on any failure the file is left as it was.
bool ReplaceFile(const std::string& name, const std::string& given, const std::string& text,
                 std::ostream& err) {
  const fs::path target(name);
  // Built with append, not "." + leaf: GCC 12 at -O3 reports a false overlap
  // in operator+(const char*, std::string&&).
  std::string leaf(".");
  leaf.append(target.filename().string()).append(".XXXXXX");
  const std::string pattern = (target.parent_path() / leaf).string();
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) {
      FolderRefuses(name, given, error, err);
    } else {
      Message(err, "cannot write " + given + ": " + std::strerror(error));
    }
    return false;
  }
  const bool written = TakeOver(fd, name) && WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.data(), name.c_str()) != 0) {
    const int error = !written ? writeError : errno;
    ::unlink(temporary.data());
    Message(err, "cannot write " + given + ": " + std::strerror(error) + "; it is left as it was");
    return false;
  }
  return true;
}

// Written into the file `name` itself, as asked: its owner, mode and links
// stay as they are, and what it held before is cut to the new length.
bool WriteInPlace(const std::string& name, const std::string& given, const std::string& text,
                  std::ostream& err) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    Message(err, "cannot write " + given + ": " + std::strerror(errno));
    return false;
  }
  const bool written = WriteAll(fd, text) &&
                       ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    Message(err, "cannot write " + given + ": " + std::strerror(!written ? writeError : errno) +
                     "; what was written there is incomplete");
    return false;
  }
  return true;
}

}  // namespace

bool WriteOutputFile(const OutputFile& file, const std::string& text, std::ostream& err) {
  const std::optional<std::string> name = FinalName(file.path);
  if (name && IsFileOrMissing(*name)) {
    return file.inPlace ? WriteInPlace(*name, file.path, text, err)
                        : ReplaceFile(*name, file.path, text, err);
  }
  return WriteThrough(name.value_or(file.path), file.path, text, err);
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

int Deliver(const std::string& text, const OutputFile& file, const Streams& io) {
  if (file.path.empty() || file.path == "-") {
    io.out << text << std::flush;
    return kExitSuccess;
  }
  return WriteOutputFile(file, text, io.err) ? kExitSuccess : kExitExchangeFailed;
}

}  // namespace timerctl::shared
