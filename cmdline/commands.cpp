/*
 * Carries out the exchanges with the timer: reading it whole, writing a document, setting the
 * clock and switching a load. A command hands WithRetries a function that makes one whole try: it
 * opens the port, guards against signals, shows progress, calls the library and judges the result.
 * The Try that comes back tells both the exit status and whether another try makes sense. With
 * verify, a write succeeds only after a read-back in the same port session has matched, which
 * Checked decides for all the write functions.
 */
#include "commands.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <thread>

#include "document.h"
#include "exchange_cost.h"
#include "exchange_signals.h"
#include "lanvik.h"
#include "model/device_image.h"
#include "model/event_table.h"
#include "model/write_check.h"
#include "output.h"
#include "plain_table.h"
#include "port_session.h"
#include "progress_line.h"
#include "write_check_text.h"

namespace timerctl {
namespace {

using std::chrono::milliseconds;

// 1,048,576 bytes, the 1 MiB named in the refusal text of ReadDocumentText, so the two have to
// change together.
constexpr std::size_t kDocumentLimit = std::size_t{1} << 20;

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
                  (sent ? " (the new values were sent all the same)" : "") +
                  ". Likely causes, the likeliest first: the timer is not connected, or not to "
                  "this port; this computer was too busy to keep the line's timing (try again, "
                  "or give --retry N). timerctl doctor --port " +
                  std::to_string(port) + " checks the port.");
  return kExitExchangeFailed;
}

// One try of an exchange: its exit status, and whether a failure is worth
// trying again. A port that does not open stays so for seconds, and a
// signal held during a write asked for the end.
struct Try {
  int status = kExitSuccess;
  // Looked at only when status is a failure, so a success may leave it true.
  bool again = true;
};

constexpr milliseconds kRetryPause{2000};

void Pause(const Environment& environment) {
  if (environment.pause) {
    environment.pause(kRetryPause);
  } else {
    std::this_thread::sleep_for(kRetryPause);
  }
}

// A busy computer can miss the line's timing in one exchange and keep it
// in the next, so a failed exchange is tried again whole.
int WithRetries(const Link& link, const Streams& io, const std::function<Try()>& exchange) {
  // Retries come on top of the first try: with link.retries 2, tries is 3, and a timer that does
  // not answer costs three exchanges and two pauses. link.retries must not be negative, as the
  // loop ends by attempt reaching tries exactly.
  const int tries = 1 + link.retries;
  for (int attempt = 1;; ++attempt) {
    const Try result = exchange();
    if (result.status == kExitSuccess || !result.again || attempt == tries) {
      return result.status;
    }
    Message(io, "try " + std::to_string(attempt) + " of " + std::to_string(tries) +
                    " failed; trying again in " + std::to_string(kRetryPause.count() / 1000) +
                    " s");
    Pause(io.environment);
  }
}

// Stamping and measuring the time since a stamp both go through here, so a replaced
// environment.now governs both.
QDateTime Now(const Environment& environment) {
  return environment.now ? environment.now() : QDateTime::currentDateTime();
}

// The protocol has no acknowledgement, so a write is known to have landed
// only once the timer, read back, holds it.
int NotHeld(const Streams& io, int port, const std::vector<model::WriteDifference>& differences) {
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
  const auto refuse = [&](const std::string& why) {
    Message(io, command + ": cannot read " + (file == "-" ? std::string("standard input") : file) +
                    ": " + why);
    return std::nullopt;
  };
  std::error_code error;
  // The overload with an error code does not throw; a missing file gives false here and gets its
  // reason from the failed open below.
  if (file != "-" && std::filesystem::is_directory(file, error)) {
    return refuse("it is a folder, not a document");
  }
  std::ifstream opened;
  if (file != "-") {
    opened.open(file, std::ios::binary);
    if (!opened.is_open()) {
      return refuse(std::strerror(errno));
    }
  }
  std::istream& stream = file == "-" ? io.in : opened;
  // One byte past the limit tells a document at the limit from a longer one,
  // without reading an endless input to its end.
  std::string text(kDocumentLimit + 1, '\0');
  stream.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(stream.gcount()));
  // Input shorter than the buffer sets eofbit and failbit, which is the normal case here; only
  // badbit means that reading failed.
  if (stream.bad()) {
    return refuse(std::strerror(errno));
  }
  if (text.size() > kDocumentLimit) {
    return refuse("it holds more than 1 MiB, far more than any document");
  }
  return text;
}

// Each try opens the port anew and fills the caller's image, whose contents count only when
// kExitSuccess comes back. A port that does not open ends the tries at once.
int ReadWholeImage(const Link& link, const Streams& io, TDeviceImage& image) {
  return WithRetries(link, io, [&]() -> Try {
    PortSession session(link.port);
    if (!session.opened()) {
      return {NotOpened(io, link.port), false};
    }
    std::int32_t result = 0;
    {
      // Guard and progress line have a block of their own, so both are gone before NoValidAnswer
      // writes to the same io.err. Unlike the writes, a read runs with end_at_once and does not
      // consult Held(), so a failed getall is always worth another try.
      const ExchangeSignals signalGuard(OnSignal::end_at_once, io.environment.progress);
      ProgressLine progress(io.err, io.environment.progress, "reading " + PortName(link.port),
                            GetAllCost().waits, io.environment.columns);
      result = getall(&image);
    }
    return {result == 0 ? kExitSuccess : NoValidAnswer(io, link.port, false)};
  });
}

// An empty `output` means standard output. A file that cannot be replaced gives
// kExitExchangeFailed, although the exchange itself went well.
int Deliver(const std::string& text, const std::string& output, const Streams& io) {
  if (output.empty()) {
    io.out << text << std::flush;
    return kExitSuccess;
  }
  return ReplaceFile(output, text, io.err) ? kExitSuccess : kExitExchangeFailed;
}

// Text is made and delivered only after a valid read, so a failed one puts nothing on standard
// output and does not touch the output file.
int ReadCommand(const Link& link, bool json, const std::string& output, const Streams& io) {
  TDeviceImage image{};
  if (const int status = ReadWholeImage(link, io, image); status != kExitSuccess) {
    return status;
  }
  return Deliver(json ? ImageDocument(image) : PlainTable(image), output, io);
}

namespace {

// A try whose write went out, judged by its read-back: `readBack` that
// call's result, `differences` what the timer holds otherwise.
Try Checked(const Link& link, const Streams& io, bool again, std::int32_t readBack,
            const std::vector<model::WriteDifference>& differences) {
  // This test comes first because after a failed read-back the differences were computed from an
  // image that was not validly filled, and mean nothing. `again` is passed on as it is, so a
  // mismatch repeats the whole write unless a signal was held.
  if (readBack != 0) {
    return {ReadBackInvalid(io, link.port), again};
  }
  return {differences.empty() ? kExitSuccess : NotHeld(io, link.port, differences), again};
}

// One try of a write of `image` stamped with the clock from now.
Try WriteOnce(const Link& link, TDeviceImage image, bool verify, const Streams& io) {
  PortSession session(link.port);
  if (!session.opened()) {
    return {NotOpened(io, link.port), false};
  }
  const QDateTime stamped = Now(io.environment);
  model::StampClock(image, model::ClockToWrite(stamped));
  const ExchangeSignals signalGuard(OnSignal::finish_write, io.environment.progress);
  std::int32_t result = 0;
  std::int32_t readBack = 0;
  TDeviceImage held{};
  {
    ProgressLine progress(io.err, io.environment.progress, "writing " + PortName(link.port),
                          verify ? SetAllCost().waits + GetAllCost().waits : SetAllCost().waits,
                          io.environment.columns);
    result = setall(image);
    if (result == 0 && verify) {
      readBack = getall(&held);
    }
  }
  const bool again = !signalGuard.Held();
  if (result != 0) {
    return {NoValidAnswer(io, link.port, true), again};
  }
  if (!verify) {
    return {kExitSuccess};
  }
  // The timer's clock runs on between the stamp and the read-back, so the comparison is given the
  // time gone by: stamped at 12:00:00 and compared three seconds later, it gets 3000 ms.
  return Checked(link, io, again, readBack,
                 model::CheckWrite(image, held, Since(stamped, io.environment)));
}

Try SyncTimeOnce(const Link& link, bool verify, const Streams& io) {
  PortSession session(link.port);
  if (!session.opened()) {
    return {NotOpened(io, link.port), false};
  }
  const QDateTime stamped = Now(io.environment);
  // Only carries the clock fields from StampClock to settime and on to the comparison; none of its
  // other fields is passed to settime.
  TDeviceImage clock{};
  model::StampClock(clock, model::ClockToWrite(stamped));
  const ExchangeSignals signalGuard(OnSignal::finish_write, io.environment.progress);
  std::int32_t result = 0;
  std::int32_t readBack = 0;
  TDeviceImage held{};
  {
    ProgressLine progress(io.err, io.environment.progress,
                          "setting the clock on " + PortName(link.port),
                          verify ? SetTimeCost().waits + GetTimeCost().waits : SetTimeCost().waits,
                          io.environment.columns);
    result = settime(clock.weekday, clock.hours, clock.minutes, clock.seconds);
    if (result == 0 && verify) {
      readBack = gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds);
    }
  }
  const bool again = !signalGuard.Held();
  if (result != 0) {
    return {NoValidAnswer(io, link.port, true), again};
  }
  if (!verify) {
    return {kExitSuccess};
  }
  const std::optional<model::WriteDifference> difference =
      model::CompareClock(clock, held, Since(stamped, io.environment), model::ReadBack::head);
  // CompareClock gives at most one difference while Checked takes a list; no difference becomes an
  // empty list, which counts as held.
  return Checked(link, io, again, readBack,
                 difference ? std::vector{*difference} : std::vector<model::WriteDifference>{});
}

// What one try of set-load got back from each of its calls.
struct SetLoadCalls {
  std::int32_t got = 0;
  std::int32_t set = 0;
  std::int32_t readBack = 0;
};

// Switches one load by reading all four states, changing one and sending all four, as the
// library's call takes them together. `load` must be 1 to 4, since load - 1 indexes the array
// unchecked. Each try reads the states anew. With 1, 0, 0, 1 read and load 3 to be switched on, 1,
// 0, 1, 1 is sent.
Try SetLoadOnce(const Link& link, int load, bool on, bool verify, const Streams& io) {
  PortSession session(link.port);
  if (!session.opened()) {
    return {NotOpened(io, link.port), false};
  }
  TDeviceImage wanted{};
  TDeviceImage held{};
  SetLoadCalls calls;
  const ExchangeSignals signalGuard(OnSignal::finish_write, io.environment.progress);
  {
    ProgressLine progress(
        io.err, io.environment.progress,
        PortName(link.port) + ": switching load " + std::to_string(load) + (on ? " on" : " off"),
        GetStateCost().waits + SetStateCost().waits +
            (verify ? GetStateCost().waits : milliseconds{0}),
        io.environment.columns);
    std::uint8_t* loads = wanted.loads;
    calls.got = getstate(&loads[0], &loads[1], &loads[2], &loads[3]);
    // Without a valid answer the other three states are unknown, and
    // sending them would switch loads nobody asked for.
    if (calls.got == 0) {
      loads[load - 1] = on ? 1 : 0;
      calls.set = lanvik_setstate(loads[0], loads[1], loads[2], loads[3]);
      if (calls.set == 0 && verify) {
        calls.readBack = getstate(&held.loads[0], &held.loads[1], &held.loads[2], &held.loads[3]);
      }
    }
  }
  const bool again = !signalGuard.Held();
  if (calls.got != 0 || calls.set != 0) {
    // After a failed getstate nothing was set out, so the message must not speak of new values
    // sent; when the set call failed, got is 0 and it does.
    return {NoValidAnswer(io, link.port, calls.got == 0), again};
  }
  if (!verify) {
    return {kExitSuccess};
  }
  return Checked(link, io, again, calls.readBack, model::CompareLoads(wanted, held));
}

}  // namespace

// The document is read and parsed once, outside the retries, as standard input could not be read a
// second time. Problems are all listed before the command ends with kExitUsage; warnings are shown
// and the write goes on. The image is built once too, but WriteOnce stamps its clock afresh for
// each try.
int WriteCommand(const Link& link, const std::string& file, bool verify, const Streams& io) {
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
  const TDeviceImage image = WriteImage(document.table, Now(io.environment));
  return WithRetries(link, io, [&] { return WriteOnce(link, image, verify, io); });
}

int SyncTimeCommand(const Link& link, bool verify, const Streams& io) {
  return WithRetries(link, io, [&] { return SyncTimeOnce(link, verify, io); });
}

int SetLoadCommand(const Link& link, int load, bool on, bool verify, const Streams& io) {
  return WithRetries(link, io, [&] { return SetLoadOnce(link, load, on, verify, io); });
}

}  // namespace timerctl
