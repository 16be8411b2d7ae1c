#include "commands.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "document.h"
#include "lanvik.h"
#include "plain_table.h"
#include "port_session.h"
#include "progress_line.h"
#include "timer/device_image.h"
#include "timer/event_table.h"

namespace timerctl {
namespace {

using std::chrono::milliseconds;

// The library's minimum durations, the sums of its fixed waits.
constexpr milliseconds kGetAll{4746};
constexpr milliseconds kSetAll{10666};
constexpr milliseconds kGetState{586};
constexpr milliseconds kSetHead{5466};  // setstate, settime

// settime reads the whole image before it sends the clock, and the timer
// takes the clock, starting a fresh second, when the head has arrived at the
// end of the exchange. Stamping the time the computer will show then, half a
// second on so that dropping the fraction rounds it, puts the timer's clock
// within about half a second of the computer's instead of five behind.
constexpr milliseconds kClockLead = kSetHead + milliseconds{500};

std::string PortName(int port) {
  return "COM" + std::to_string(port);
}

void Message(const Streams& io, const std::string& text) {
  io.err << "timerctl: " << text << '\n' << std::flush;
}

int NotOpened(const Streams& io, int port) {
  Message(io, PortName(port) + " does not open (no such port, in use, or no access)");
  return kExitExchangeFailed;
}

// `sent`: what the command set out to write has gone to the line all the
// same, as the library always sends after its receive.
int NoValidAnswer(const Streams& io, int port, bool sent) {
  Message(io, "no valid answer from the timer on " + PortName(port) +
                  ": is it connected to this port?" +
                  (sent ? " (the new values were sent all the same)" : ""));
  return kExitExchangeFailed;
}

QDateTime Now(const Environment& environment) {
  return environment.now ? environment.now() : QDateTime::currentDateTime();
}

}  // namespace

std::optional<std::string> ReadDocumentText(const std::string& file, const std::string& command,
                                            const Streams& io) {
  if (file == "-") {
    return std::string(std::istreambuf_iterator<char>(io.in), {});
  }
  std::ifstream stream(file, std::ios::binary);
  std::string text;
  if (stream) {
    text.assign(std::istreambuf_iterator<char>(stream), {});
  }
  if (!stream.is_open() || stream.bad()) {
    Message(io, command + ": cannot read " + file + ": " + std::strerror(errno));
    return std::nullopt;
  }
  return text;
}

int ReadWholeImage(int port, const Streams& io, TDeviceImage& image) {
  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  std::int32_t result = 0;
  {
    ProgressLine progress(io.err, io.environment.progress, "reading " + PortName(port), kGetAll);
    result = getall(&image);
  }
  return result == 0 ? kExitSuccess : NoValidAnswer(io, port, false);
}

int ReadCommand(int port, bool json, const Streams& io) {
  TDeviceImage image{};
  if (const int status = ReadWholeImage(port, io, image); status != kExitSuccess) {
    return status;
  }
  io.out << (json ? ImageDocument(image) : PlainTable(image)) << std::flush;
  return kExitSuccess;
}

int WriteCommand(int port, const std::string& file, const Streams& io) {
  const std::optional<std::string> text = ReadDocumentText(file, "write", io);
  if (!text) {
    return kExitUsage;
  }
  const ParsedDocument document = ParseDocument(*text);
  if (!document.problems.empty()) {
    const std::string source = file == "-" ? "standard input" : file;
    for (const std::string& problem : document.problems) {
      Message(io, "write: " + source + ": " + problem);
    }
    Message(io, "write: nothing was sent");
    return kExitUsage;
  }

  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  const TDeviceImage image = WriteImage(document.table, Now(io.environment));
  std::int32_t result = 0;
  {
    ProgressLine progress(io.err, io.environment.progress, "writing " + PortName(port), kSetAll);
    result = setall(image);
  }
  return result == 0 ? kExitSuccess : NoValidAnswer(io, port, true);
}

int SyncTimeCommand(int port, const Streams& io) {
  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  TDeviceImage clock{};
  timer::StampClock(clock, Now(io.environment).addMSecs(kClockLead.count()));
  std::int32_t result = 0;
  {
    ProgressLine progress(io.err, io.environment.progress, "setting the clock on " + PortName(port),
                          kSetHead);
    result = settime(clock.weekday, clock.hours, clock.minutes, clock.seconds);
  }
  return result == 0 ? kExitSuccess : NoValidAnswer(io, port, true);
}

int SetLoadCommand(int port, int load, bool on, const Streams& io) {
  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  std::uint8_t loads[timer::kLoads] = {};
  std::int32_t got = 0;
  std::int32_t set = 0;
  {
    ProgressLine progress(io.err, io.environment.progress,
                          "switching load " + std::to_string(load) + " on " + PortName(port),
                          kGetState + kSetHead);
    got = getstate(&loads[0], &loads[1], &loads[2], &loads[3]);
    // Without a valid answer the other three states are unknown, and
    // sending them would switch loads nobody asked for.
    if (got == 0) {
      loads[load - 1] = on ? 1 : 0;
      set = lanvik_setstate(loads[0], loads[1], loads[2], loads[3]);
    }
  }
  if (got != 0) {
    return NoValidAnswer(io, port, false);
  }
  return set == 0 ? kExitSuccess : NoValidAnswer(io, port, true);
}

}  // namespace timerctl
