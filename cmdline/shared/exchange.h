#pragma once

// One exchange with the timer as every command runs it: on the port chosen,
// held for the try, tried again as often as asked, with one message for
// each way it fails.

#include <chrono>
#include <functional>
#include <string>

#include "exchange/port.h"
#include "lanvik.h"
#include "shared/exit_status.h"
#include "shared/streams.h"

namespace timerctl::shared {

// The port, and how many times a failed exchange is tried again.
struct Link {
  int port = 0;
  int retries = 0;
};

// The timer gave no valid answer; the exit status. `sent`: what the command
// set out to write has gone to the line all the same, as the library always
// sends after its receive.
// Why an exchange on `port` had no valid answer, from the library's errno,
// after `tries`.
std::string WhyNoValidAnswer(int port, int error, int tries);
int NoValidAnswer(const Streams& io, int port, bool sent, int error, int tries);

// One try of an exchange: its exit status, and whether a failure is worth
// trying again. A port that does not exist stays so, and a signal held
// during a write asked for the end.
struct Try {
  int status = kExitSuccess;
  bool again = true;
};

// Runs `exchange` until it succeeds, fails for good or has been tried as
// often as `link` says, with a pause and a message between the tries.
int WithRetries(const Link& link, const Streams& io, const std::function<Try()>& exchange);

// `exchange` on the port of `link`, held for it. A port that does not open
// is said why; one held by another program is worth waiting for.
Try OnOpenPort(const Link& link, const Streams& io,
               const std::function<Try(const exchange::Port&)>& exchange);

// The computer's clock as the environment has it.
exchange::Clock ClockOf(const Environment& environment);

// One read of the whole image with its progress line, tried again as
// `link` says; on failure the message has been given and the exit status
// is returned.
int ReadWholeImage(const Link& link, const Streams& io, TDeviceImage& image);

}  // namespace timerctl::shared
