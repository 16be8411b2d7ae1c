// Any text given as a document, read as `write` and `plan` read it: it is
// refused with messages of one line each in UTF-8, or read; and a document
// fit to write comes back from what a read of the image it makes would
// print, with the same bytes.

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "document/document.h"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void check_messages(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    check(!line.empty() && line.find('\n') == std::string::npos);
    // A raw byte of the input would reach the terminal as it stands.
    check(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).toStdString() ==
          line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using timerctl::document::DocumentUse;
  const timerctl::document::ParsedDocument plan =
      timerctl::document::ParseDocument(text, DocumentUse::plan);
  check_messages(plan.problems);
  const timerctl::document::ParsedDocument write =
      timerctl::document::ParseDocument(text, DocumentUse::write);
  check_messages(write.problems);
  check_messages(write.warnings);
  if (!write.problems.empty()) {
    return 0;
  }
  const TDeviceImage image = timerctl::document::WriteImage(write.table);
  const timerctl::document::ParsedDocument again =
      timerctl::document::ParseDocument(timerctl::document::ImageDocument(image));
  check(again.problems.empty());
  const TDeviceImage restored = timerctl::document::WriteImage(again.table);
  check(std::memcmp(&image, &restored, sizeof image) == 0);
  return 0;
}
