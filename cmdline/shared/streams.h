#pragma once

// Where a command reads its input and writes its data and messages, with
// the environment it runs in.

#include <iosfwd>
#include <string>

#include "shared/environment.h"

namespace timerctl::shared {

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  const Environment& environment;
};

// `text` as one line on standard error, after the tool's name.
void Message(const Streams& io, const std::string& text);

}  // namespace timerctl::shared
