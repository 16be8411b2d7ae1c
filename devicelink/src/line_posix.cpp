#include "lanvik/internal/line_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace lanvik {
namespace {

// Owns the descriptor; no port settings are made, only the control lines move.
class PosixLine final : public Line {
 public:
  PosixLine(int fd, Pacer& pacer) : Line(pacer), fd_(fd) {}
  // The exclusive mode is the terminal's, not the descriptor's: a terminal
  // that outlives this close (another program has it open, or it is a
  // pseudo-terminal) would refuse everyone but root until its own last close.
  ~PosixLine() override {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }

 protected:
  bool set_clock(bool high) override { return modem_bit(TIOCM_DTR, high); }
  bool set_data(bool high) override { return modem_bit(TIOCM_RTS, high); }
  std::optional<bool> read_input() override {
    int status = 0;
    if (::ioctl(fd_, TIOCMGET, &status) != 0) {
      return std::nullopt;
    }
    return (status & TIOCM_CTS) != 0;
  }

 private:
  bool modem_bit(int bit, bool high) { return ::ioctl(fd_, high ? TIOCMBIS : TIOCMBIC, &bit) == 0; }

  int fd_;
};

}  // namespace

std::optional<std::string> port_path(int number,
                                     const std::function<bool(const std::string&)>& exists) {
  if (number < 1) {
    return std::nullopt;
  }
  std::string named = "/dev/com" + std::to_string(number);
  if (exists(named)) {
    return named;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<Line> open_serial(const std::string& path, Pacer& pacer) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return nullptr;
  }
  // Like an exclusive open on Windows: a port someone else holds is not ours.
  // flock also keeps out a second open in this process; TIOCEXCL keeps out
  // other programs that do not lock. Root opens past another program's
  // TIOCEXCL, so that is asked first: the port is theirs, and its mode is
  // not ours to clear at close.
  int theirs = 0;
  if (::ioctl(fd, TIOCGEXCL, &theirs) == 0 && theirs != 0) {
    ::close(fd);
    errno = EBUSY;
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    // The caller tells a held port from a missing one by errno.
    const int held = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    errno = held;
    return nullptr;
  }
  return std::make_unique<PosixLine>(fd, pacer);
}

}  // namespace lanvik
