#pragma once

// The four commands, each over the library's functions: arguments already
// checked, the port chosen. Each returns the exit status.

#include <iosfwd>
#include <string>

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
// opened.
int WriteCommand(int port, const std::string& file, const Streams& io);
int SyncTimeCommand(int port, const Streams& io);
int SetLoadCommand(int port, int load, bool on, const Streams& io);

}  // namespace timerctl
