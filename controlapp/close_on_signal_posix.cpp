// SIGTERM, SIGINT and SIGHUP: the handler only writes a byte to a socket
// pair, the one thing it may do safely; the event loop reads it and closes
// the window on the UI thread.
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "close_on_signal.h"

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The handler's only way to the event loop: a signal handler takes no
// argument.
volatile std::sig_atomic_t g_signal_fd = -1;

extern "C" void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost.
  [[maybe_unused]] const ssize_t written = ::write(g_signal_fd, &byte, 1);
  errno = saved;
}

}  // namespace

struct CloseOnSignal::Platform {
  std::array<int, 2> fds{-1, -1};
  std::array<struct sigaction, kSignals.size()> previous{};
  std::unique_ptr<QSocketNotifier> notifier;

  ~Platform() {
    // Nothing watches the socket once it is closed.
    notifier.reset();
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    g_signal_fd = -1;
    for (int fd : fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
};

CloseOnSignal::CloseOnSignal(TForm1& window)
    : platform_(std::make_unique<Platform>()), window_(&window) {
  Platform& p = *platform_;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, p.fds.data()) != 0) {
    return;
  }
  g_signal_fd = p.fds[0];
  p.notifier = std::make_unique<QSocketNotifier>(p.fds[1], QSocketNotifier::Read);
  connect(p.notifier.get(), &QSocketNotifier::activated, this, [this] {
    char drained[64];
    while (::read(platform_->fds[1], drained, sizeof drained) > 0) {
    }
    Close();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &p.previous[i]);
  }
}

CloseOnSignal::~CloseOnSignal() = default;
