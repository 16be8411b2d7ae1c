#include <windows.h>

#include "exchange/port.h"

namespace exchange {

OpenFailure LastOpenFailure() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailure::no_such_port;
    // A serial port opens for one handle at a time; Windows refuses the
    // second with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return OpenFailure::in_use;
    default:
      return OpenFailure::other;
  }
}

}  // namespace exchange
