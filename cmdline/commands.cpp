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
#include "exchange_signals.h"
#include "lanvik.h"
#include "plain_table.h"
#include "port_session.h"
#include "progress_line.h"
#include "timer/device_image.h"
#include "timer/event_table.h"
#include "timer/write_check.h"
#include "write_check_text.h"

namespace timerctl {
namespace {

using std::chrono::milliseconds;

// The library's minimum durations, the sums of its fixed waits.
constexpr milliseconds kGetAll{4746};
constexpr milliseconds kSetAll{10666};
constexpr milliseconds kGetHead{586};   // getstate, gettime
constexpr milliseconds kSetHead{5466};  // setstate, settime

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

// The protocol has no acknowledgement, so a write is known to have landed
// only once the timer, read back, holds it.
int NotHeld(const Streams& io, int port, const std::vector<timer::WriteDifference>& differences) {
  Message(io, "the timer on " + PortName(port) + " does not hold all that was written (" +
                  DifferencesText(differences) + "): write again");
  return kExitExchangeFailed;
}

int ReadBackInvalid(const Streams& io, int port) {
  Message(io, "no valid answer from the timer on " + PortName(port) +
                  " when reading back what was written: it may hold part of it; write again");
  return kExitExchangeFailed;
}

milliseconds Since(const QDateTime& from, const Environment& environment) {
  return milliseconds(from.msecsTo(Now(environment)));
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
    const ExchangeSignals signalGuard(OnSignal::EndAtOnce, io.environment.progress);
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

int WriteCommand(int port, const std::string& file, bool verify, const Streams& io) {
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
  for (const std::string& warning : document.warnings) {
    Message(io, "write: warning: " + warning);
  }

  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  const QDateTime stamped = Now(io.environment);
  const TDeviceImage image = WriteImage(document.table, timer::ClockToWrite(stamped));
  const ExchangeSignals signalGuard(OnSignal::FinishWrite, io.environment.progress);
  std::int32_t result = 0;
  std::int32_t readBack = 0;
  TDeviceImage held{};
  {
    ProgressLine progress(io.err, io.environment.progress, "writing " + PortName(port),
                          verify ? kSetAll + kGetAll : kSetAll);
    result = setall(image);
    if (result == 0 && verify) {
      readBack = getall(&held);
    }
  }
  if (result != 0) {
    return NoValidAnswer(io, port, true);
  }
  if (!verify) {
    return kExitSuccess;
  }
  if (readBack != 0) {
    return ReadBackInvalid(io, port);
  }
  const std::vector<timer::WriteDifference> differences =
      timer::CheckWrite(image, held, Since(stamped, io.environment));
  return differences.empty() ? kExitSuccess : NotHeld(io, port, differences);
}

int SyncTimeCommand(int port, bool verify, const Streams& io) {
  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  const QDateTime stamped = Now(io.environment);
  TDeviceImage clock{};
  timer::StampClock(clock, timer::ClockToWrite(stamped));
  const ExchangeSignals signalGuard(OnSignal::FinishWrite, io.environment.progress);
  std::int32_t result = 0;
  std::int32_t readBack = 0;
  TDeviceImage held{};
  {
    ProgressLine progress(io.err, io.environment.progress, "setting the clock on " + PortName(port),
                          verify ? kSetHead + kGetHead : kSetHead);
    result = settime(clock.weekday, clock.hours, clock.minutes, clock.seconds);
    if (result == 0 && verify) {
      readBack = gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds);
    }
  }
  if (result != 0) {
    return NoValidAnswer(io, port, true);
  }
  if (!verify) {
    return kExitSuccess;
  }
  if (readBack != 0) {
    return ReadBackInvalid(io, port);
  }
  const std::optional<timer::WriteDifference> difference =
      timer::CompareClock(clock, held, Since(stamped, io.environment), timer::ReadBack::Head);
  return difference ? NotHeld(io, port, {*difference}) : kExitSuccess;
}

int SetLoadCommand(int port, int load, bool on, bool verify, const Streams& io) {
  PortSession session(port);
  if (!session.opened()) {
    return NotOpened(io, port);
  }
  TDeviceImage wanted{};
  TDeviceImage held{};
  std::int32_t got = 0;
  std::int32_t set = 0;
  std::int32_t readBack = 0;
  {
    const ExchangeSignals signalGuard(OnSignal::FinishWrite, io.environment.progress);
    ProgressLine progress(io.err, io.environment.progress,
                          "switching load " + std::to_string(load) + " on " + PortName(port),
                          verify ? kGetHead + kSetHead + kGetHead : kGetHead + kSetHead);
    std::uint8_t* loads = wanted.loads;
    got = getstate(&loads[0], &loads[1], &loads[2], &loads[3]);
    // Without a valid answer the other three states are unknown, and
    // sending them would switch loads nobody asked for.
    if (got == 0) {
      loads[load - 1] = on ? 1 : 0;
      set = lanvik_setstate(loads[0], loads[1], loads[2], loads[3]);
      if (set == 0 && verify) {
        readBack = getstate(&held.loads[0], &held.loads[1], &held.loads[2], &held.loads[3]);
      }
    }
  }
  if (got != 0) {
    return NoValidAnswer(io, port, false);
  }
  if (set != 0) {
    return NoValidAnswer(io, port, true);
  }
  if (!verify) {
    return kExitSuccess;
  }
  if (readBack != 0) {
    return ReadBackInvalid(io, port);
  }
  const std::vector<timer::WriteDifference> differences = timer::CompareLoads(wanted, held);
  return differences.empty() ? kExitSuccess : NotHeld(io, port, differences);
}

}  // namespace timerctl
