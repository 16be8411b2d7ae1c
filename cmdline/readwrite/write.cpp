// timerctl write: the loads and events of a document, with the clock from
// this computer, read back to check that the timer holds them.
#include <memory>
#include <optional>

#include "model/device_image.h"
#include "readwrite/commands.h"
#include "readwrite/read_back.h"
#include "shared/document.h"
#include "shared/document_text.h"
#include "shared/exchange.h"
#include "shared/exchange_cost.h"
#include "shared/exchange_signals.h"
#include "shared/port_session.h"

namespace timerctl::readwrite {
namespace {

using shared::GetAllCost;
using shared::kExitSuccess;
using shared::Link;
using shared::Message;
using shared::PortName;
using shared::SetAllCost;
using shared::Streams;
using shared::Try;

struct WriteOptions {
  shared::ExchangeOptions exchange;
  std::string file;
};

// One try of a write of `image` stamped with the clock from now.
Try WriteOnce(const Link& link, TDeviceImage image, bool verify, const Streams& io) {
  shared::PortSession session(link.port);
  if (!session.opened()) {
    return {shared::NotOpened(io, link.port), false};
  }
  const QDateTime stamped = shared::Now(io.environment);
  model::StampClock(image, model::ClockToWrite(stamped));
  const shared::ExchangeSignals signalGuard(shared::OnSignal::finish_write,
                                            io.environment.progress);
  TDeviceImage held{};
  const SendResults results = SendAndReadBack(
      io, "writing " + PortName(link.port), SetAllCost().waits, GetAllCost().waits, verify,
      [&] { return setall(image); }, [&] { return getall(&held); });
  const bool again = !signalGuard.Held();
  if (results.sent != 0) {
    return {shared::NoValidAnswer(io, link.port, true), again};
  }
  if (!verify) {
    return {kExitSuccess};
  }
  return Checked(link, io, again, results.readBack,
                 model::CheckWrite(image, held, Since(stamped, io.environment)));
}

// `file` "-" is standard input.
int WriteCommand(const Link& link, const std::string& file, bool verify, const Streams& io) {
  const std::optional<std::string> text = shared::ReadDocumentText(file, "write", io);
  if (!text) {
    return shared::kExitUsage;
  }
  const shared::ParsedDocument document = shared::ParseDocument(*text);
  if (!document.problems.empty()) {
    const std::string source = file == "-" ? "standard input" : file;
    for (const std::string& problem : document.problems) {
      Message(io, "write: " + source + ": " + problem);
    }
    Message(io, "write: nothing was sent");
    return shared::kExitUsage;
  }
  for (const std::string& warning : document.warnings) {
    Message(io, "write: warning: " + warning);
  }
  const TDeviceImage image = shared::WriteImage(document.table, shared::Now(io.environment));
  return shared::WithRetries(link, io, [&] { return WriteOnce(link, image, verify, io); });
}

}  // namespace

shared::Command AddWriteCommand(CLI::App& app) {
  const auto options = std::make_shared<WriteOptions>();
  CLI::App* write =
      app.add_subcommand("write", "write loads and events from a document, the clock from now");
  write
      ->add_option("FILE", options->file,
                   "The document, as read --json prints it; - for standard input.")
      ->required();
  shared::AddExchange(write, options->exchange);
  shared::AddNoVerify(write, options->exchange);
  return {write, [options](const Streams& io) {
            return shared::OnPort(options->exchange.port, io, [&](int port) {
              return WriteCommand({port, options->exchange.retry}, options->file,
                                  !options->exchange.noVerify, io);
            });
          }};
}

}  // namespace timerctl::readwrite
