#pragma once

// Where a command's data goes, checked: a script that stores it must learn
// when it did not all arrive, and a file it keeps (a backup) must never be
// left half-written.

#include <iosfwd>
#include <string>

#include "shared/streams.h"

namespace timerctl::shared {

// A file that takes a command's data, as --output or --svg name it.
struct OutputFile {
  std::string path;
  // Written into the file itself rather than into a new file that takes
  // its name (--in-place): for a folder that takes no new file, at the
  // cost of a file left incomplete when the write fails.
  bool inPlace = false;
};

// `text` in the file `file` names. A regular file (or none yet) is
// replaced by a new file written in full beside it, which then takes its
// name, so that on any failure it is left as it was; it keeps the mode,
// and when run as root the owner and group, of the file it replaces.
// Behind a link this is done for the file the link names as the kernel
// follows it (each link's target from the link's real folder), and the
// link stays. Anything else (a pipe, a device, /dev/stdout) is written
// through, checked as standard output is. False after a message on `err`
// saying why.
bool WriteOutputFile(const OutputFile& file, const std::string& text, std::ostream& err);

// Flushes standard output; false after a message on `err` when some of
// what was written there did not arrive (a full disk, a closed pipe).
bool FlushOutput(std::ostream& out, std::ostream& err);

// `text` on standard output when the path is empty or "-", else in the
// file it names; exit status 1 after a message when it cannot be written.
int Deliver(const std::string& text, const OutputFile& file, const Streams& io);

}  // namespace timerctl::shared
