#include "shared/streams.h"

#include <ostream>

namespace timerctl::shared {

void Message(const Streams& io, const std::string& text) {
  io.err << "timerctl: " << text << '\n' << std::flush;
}

}  // namespace timerctl::shared
