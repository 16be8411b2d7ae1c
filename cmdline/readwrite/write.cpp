// timerctl write: the loads and events of a document, with the clock from
// this computer, read back to check that the timer holds them.
#include <memory>
#include <optional>

#include "exchange/port.h"
#include "model/port_list.h"
#include "readwrite/commands.h"
#include "readwrite/write_try.h"
#include "shared/document.h"
#include "shared/document_text.h"
#include "shared/exchange.h"

namespace timerctl::readwrite {
namespace {

using shared::Link;
using shared::Message;
using shared::Streams;
using shared::Try;

struct WriteOptions {
  shared::ExchangeOptions exchange;
  std::string file;
};

// One try of a write of `image` stamped with the clock from now.
Try WriteOnce(const Link& link, const TDeviceImage& image, bool verify, const Streams& io) {
  const exchange::Clock clock = shared::ClockOf(io.environment);
  return WriteTry(link, io, "writing " + model::PortName(link.port),
                  exchange::least::WriteChecked(verify),
                  [&](const exchange::Port& port, const exchange::TryNote& note) {
                    return port.WriteChecked(image, clock, verify, note).verdict;
                  });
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
  const TDeviceImage image = shared::WriteImage(document.table);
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
