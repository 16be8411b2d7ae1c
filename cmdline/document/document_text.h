#pragma once

// The text of a document to write or plan, from a file or standard input,
// refused with one line saying why when it cannot be one.

#include <optional>
#include <string>

#include "shared/streams.h"

namespace timerctl::document {

// The text of document `file`, "-" for standard input; none after a
// message naming `command` when it cannot be read.
std::optional<std::string> ReadDocumentText(const std::string& file, const std::string& command,
                                            const shared::Streams& io);

}  // namespace timerctl::document
