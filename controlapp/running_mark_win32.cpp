#include <windows.h>

#include "running_mark.h"

// A second copy of the program opens the same mutex; the name stays taken
// until the last one ends. Without it the program runs all the same: the
// mark only serves the setup.
RunningMark::RunningMark() : handle_(::CreateMutexW(nullptr, FALSE, L"Local\\LanvikTimer")) {}

RunningMark::~RunningMark() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
  }
}
