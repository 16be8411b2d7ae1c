// The settings load on whatever a settings file may hold: it ends with the
// choices or with one of its own error messages, and never crashes.

#include <stdlib.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/settings_store.h"

namespace {

const std::string& scratch_file() {
  static const std::string path = [] {
    char name[] = "/tmp/lanvik-settings-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
      std::abort();
    }
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

bool known_error(const QString& message) {
  for (const char* name : {"com", "auto"}) {
    for (const char* form : {"Failed to get data for '%1'", "Invalid data type for '%1'"}) {
      if (message == QString::fromLatin1(form).arg(QLatin1String(name))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratch_file();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::abort();
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  model::TimerSettings settings;
  if (const auto error = model::LoadSettings(QString::fromStdString(path), settings);
      error && !known_error(error->message)) {
    std::abort();
  }
  return 0;
}
