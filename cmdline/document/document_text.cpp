/*
 * Loads a whole document into memory with one bounded read, from a file or, for "-", from the
 * caller's input stream. What cannot be a document goes through refuse, which prints the reason
 * and yields no value; an empty input is not refused and gives an empty string.
 */
#include "document/document_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

namespace timerctl::document {
namespace {

constexpr std::size_t kDocumentLimit = std::size_t{1} << 20;

}  // namespace

std::optional<std::string> ReadDocumentText(const std::string& file, const std::string& command,
                                            const shared::Streams& io) {
  const auto refuse = [&](const std::string& why) {
    shared::Message(io, command + ": cannot read " +
                            (file == "-" ? std::string("standard input") : file) + ": " + why);
    return std::nullopt;
  };
  std::error_code error;
  // On Linux a folder opens like a file and fails only when read, so it is caught first. A missing
  // path gives false here and fails at the open.
  if (file != "-" && std::filesystem::is_directory(file, error)) {
    return refuse("it is a folder, not a document");
  }
  std::ifstream opened;
  if (file != "-") {
    opened.open(file, std::ios::binary);
    if (!opened.is_open()) {
      return refuse(std::strerror(errno));
    }
  }
  std::istream& stream = file == "-" ? io.in : opened;
  // One byte past the limit tells a document at the limit from a longer one,
  // without reading an endless input to its end.
  std::string text(kDocumentLimit + 1, '\0');
  stream.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(stream.gcount()));
  // A document shorter than the buffer sets eof and fail but not bad, so it passes here.
  if (stream.bad()) {
    return refuse(std::strerror(errno));
  }
  if (text.size() > kDocumentLimit) {
    return refuse("it holds more than 1 MiB, far more than any document");
  }
  return text;
}

}  // namespace timerctl::document
