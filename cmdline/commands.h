#pragma once

// The four commands, each over the library's functions: arguments already
// checked, the port chosen. Each returns the exit status.

#include <iosfwd>
#include <optional>
#include <string>

#include "lanvik.h"
#include "timerctl.h"

namespace timerctl {

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  const Environment& environment;
};

int ReadCommand(int port, bool json, const Streams& io);
// `file` "-" is standard input. The document is checked before the port is
// opened. With `verify` each write is read back at once and compared with
// what was sent: only a timer that holds it all counts as written.
int WriteCommand(int port, const std::string& file, bool verify, const Streams& io);
int SyncTimeCommand(int port, bool verify, const Streams& io);
int SetLoadCommand(int port, int load, bool on, bool verify, const Streams& io);

// The steps the commands share.
// The text of document `file`, "-" for standard input; none after a
// message naming `command` when it cannot be read.
std::optional<std::string> ReadDocumentText(const std::string& file, const std::string& command,
                                            const Streams& io);
// One read of the whole image (getall) with its progress line; on failure
// the message has been given and the exit status is returned.
int ReadWholeImage(int port, const Streams& io, TDeviceImage& image);

}  // namespace timerctl
