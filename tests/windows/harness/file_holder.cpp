// Holds a file open as another program would that has it open for reading:
// others may read it, but not write, rename or delete it. For the setup's
// tests under Wine, a file of the program that its setup cannot replace.
//   file_holder PATH   prints "holding" once PATH is open, and holds it
//                      until its standard input ends
// Exits 1 when PATH cannot be opened.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>

int main() {
  int count = 0;
  // The path may have letters outside the ANSI code page.
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    std::fprintf(stderr, "usage: file_holder PATH\n");
    return 2;
  }
  HANDLE file = ::CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ::LocalFree(arguments);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: cannot open the file (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  ::CloseHandle(file);
  return 0;
}
