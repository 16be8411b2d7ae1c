#pragma once

// Where a command's data goes, checked: a script that stores it must learn
// when it did not all arrive, and a file it keeps (a backup) must never be
// left half-written.

#include <iosfwd>
#include <string>

#include "shared/streams.h"

namespace timerctl::shared {

// Replaces the file at `path` with `text`: written in full to a new file
// beside it, which then takes its name, so that on any failure the file is
// left as it was. False after a message on `err` saying why.
bool ReplaceFile(const std::string& path, const std::string& text, std::ostream& err);

// Flushes standard output; false after a message on `err` when some of
// what was written there did not arrive (a full disk, a closed pipe).
bool FlushOutput(std::ostream& out, std::ostream& err);

// `text` on standard output, or in file `output` when it is not empty;
// exit status 1 after a message when the file cannot be written.
int Deliver(const std::string& text, const std::string& output, const Streams& io);

}  // namespace timerctl::shared
