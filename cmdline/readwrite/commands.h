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

// `output`: the file that takes what is printed, replaced only once all of
// it is written; empty for standard output.
// The port, and how many times a failed exchange is tried again.
struct Link {
  int port = 0;
  int retries = 0;
};

int ReadCommand(const Link& link, bool json, const std::string& output, const Streams& io);
// `file` "-" is standard input. The document is checked before the port is
// opened. With `verify` each write is read back at once and compared with
// what was sent: only a timer that holds it all counts as written.
int WriteCommand(const Link& link, const std::string& file, bool verify, const Streams& io);
int SyncTimeCommand(const Link& link, bool verify, const Streams& io);
int SetLoadCommand(const Link& link, int load, bool on, bool verify, const Streams& io);

// The steps the commands share.
// The text of document `file`, "-" for standard input; none after a
// message naming `command` when it cannot be read.
std::optional<std::string> ReadDocumentText(const std::string& file, const std::string& command,
                                            const Streams& io);
// `text` on standard output, or in file `output` when it is not empty;
// exit status 1 after a message when the file cannot be written.
int Deliver(const std::string& text, const std::string& output, const Streams& io);
// One read of the whole image (getall) with its progress line, tried again
// as `link` says; on failure the message has been given and the exit
// status is returned.
int ReadWholeImage(const Link& link, const Streams& io, TDeviceImage& image);

}  // namespace timerctl
