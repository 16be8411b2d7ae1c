// Ctrl-C and Ctrl-Break in the console that started the program: Windows
// runs the handler on a thread of its own, which hands the close to the UI
// thread by a queued call. A console that is closed ends the process as
// soon as the handler returns, so that one is left to the system; a logout
// reaches the window through Qt's session handling.
#include <windows.h>

#include <QMetaObject>
#include <atomic>

#include "close_on_signal.h"

namespace {

// The handler's only way to the window: it takes no argument.
std::atomic<CloseOnSignal*> g_target{nullptr};

}  // namespace

struct CloseOnSignal::Platform {
  static BOOL WINAPI OnConsoleEvent(DWORD event) {
    CloseOnSignal* target = g_target.load();
    if (target == nullptr || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)) {
      return FALSE;
    }
    QMetaObject::invokeMethod(
        target, [target] { target->Close(); }, Qt::QueuedConnection);
    return TRUE;
  }

  ~Platform() {
    g_target.store(nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  }
};

CloseOnSignal::CloseOnSignal(TForm1& window)
    : platform_(std::make_unique<Platform>()), window_(&window) {
  g_target.store(this);
  ::SetConsoleCtrlHandler(Platform::OnConsoleEvent, TRUE);
}

CloseOnSignal::~CloseOnSignal() = default;
