#include "shared/exchange_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>

namespace timerctl::shared {
namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

constexpr int kExitInterrupted = 130;

// A handler takes no argument, so what it needs lives here while a guard
// is in place.
volatile std::sig_atomic_t g_finish_write = 0;
volatile std::sig_atomic_t g_terminal = 0;
volatile std::sig_atomic_t g_received = 0;

// Only write() is safe in a handler; the length comes from the literal.
template <std::size_t N>
void Write(const char (&text)[N]) {
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, N - 1);
}

// A line of its own, below the progress line on a terminal.
template <std::size_t N>
void Say(const char (&text)[N]) {
  if (g_terminal) {
    Write("\n");
  }
  Write(text);
}

extern "C" void OnExchangeSignal(int signal) {
  g_received = g_received + 1;
  if (!g_finish_write) {
    ::_exit(kExitInterrupted);
  }
  if (g_received == 1) {
    Say("timerctl: finishing the write, so that the timer holds all of it (some seconds); ");
    // Named as it came: a service stop is no Ctrl-C.
    if (signal == SIGTERM) {
      Write("a second SIGTERM abandons it\n");
    } else if (signal == SIGHUP) {
      Write("a second SIGHUP abandons it\n");
    } else {
      Write("a second Ctrl-C abandons it\n");
    }
    return;
  }
  Say("timerctl: write abandoned: the timer may now hold part of it (check it with timerctl "
      "read, and write again)\n");
  ::_exit(kExitInterrupted);
}

}  // namespace

struct ExchangeSignals::Previous {
  std::array<struct sigaction, kSignals.size()> actions{};
};

ExchangeSignals::ExchangeSignals(OnSignal what, bool terminal)
    : previous_(std::make_unique<Previous>()) {
  g_finish_write = what == OnSignal::finish_write ? 1 : 0;
  g_terminal = terminal ? 1 : 0;
  g_received = 0;
  struct sigaction action {};
  action.sa_handler = OnExchangeSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) {
    sigaddset(&action.sa_mask, signal);
  }
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], nullptr, &previous_->actions[i]);
    if (previous_->actions[i].sa_handler != SIG_IGN) {
      ::sigaction(kSignals[i], &action, nullptr);
    }
  }
}

ExchangeSignals::~ExchangeSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previous_->actions[i], nullptr);
  }
}

bool ExchangeSignals::Held() const {
  return g_received > 0;
}

}  // namespace timerctl::shared
