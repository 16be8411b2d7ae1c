#pragma once

// Where a command's data goes, checked: a script that stores it must learn
// when it did not all arrive, and a file it keeps (a backup) must never be
// left half-written.

#include <iosfwd>
#include <string>

#include "shared/streams.h"

namespace timerctl::shared {

// `text` in the file `path` names. A regular file (or none yet) is
// replaced by a new file written in full beside it, which then takes its
// name, so that on any failure it is left as it was; behind a link this is
// done in the folder of the file the link finally names, and the link
// stays. Anything else (a pipe, a device, /dev/stdout) is written through,
// checked as standard output is. False after a message on `err` saying why.
bool WriteOutputFile(const std::string& path, const std::string& text, std::ostream& err);

// Flushes standard output; false after a message on `err` when some of
// what was written there did not arrive (a full disk, a closed pipe).
bool FlushOutput(std::ostream& out, std::ostream& err);

// `text` on standard output when `output` is empty or "-", else in the
// file it names; exit status 1 after a message when it cannot be written.
int Deliver(const std::string& text, const std::string& output, const Streams& io);

}  // namespace timerctl::shared
