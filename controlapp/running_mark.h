#pragma once

// While the program runs, its installer and uninstaller must not replace or
// remove its files: Windows keeps a running program's files open, and a
// setup that went on would leave a half-updated folder. The mark is a named
// mutex, Local\LanvikTimer, held for the process's lifetime; the setup
// (packaging/windows/installer.nsi) looks for that name. On Linux, where
// the package manager installs, the mark is nothing.

class RunningMark final {
 public:
  RunningMark();
  ~RunningMark();
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  // Unused where there is no mark to hold.
  [[maybe_unused]] void* handle_ = nullptr;
};
