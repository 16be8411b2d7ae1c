// timerctl write: the loads and events of a document, with the clock from
// this computer, read back to check that the timer holds them.
#include <memory>
#include <optional>

#include "document/document.h"
#include "document/document_text.h"
#include "exchange/port.h"
#include "readwrite/commands.h"
#include "shared/run_exchange.h"

namespace timerctl::readwrite {
namespace {

using shared::Message;
using shared::Streams;

// The command line's values; `file` is a name or "-", never the document's text.
struct WriteOptions {
  shared::ExchangeOptions exchange;
  std::string file;
};

// `file` "-" is standard input.
int WriteCommand(const WriteOptions& options, const Streams& io) {
  // No text means the command ends here with the usage status, before an exchange is begun.
  const std::optional<std::string> text = document::ReadDocumentText(options.file, "write", io);
  if (!text) {
    return shared::kExitUsage;
  }
  const document::ParsedDocument parsed = document::ParseDocument(*text);
  // The document is checked whole before the port is touched. Every problem gets its own line, so
  // one run shows them all, and a single problem is enough to send nothing.
  if (!parsed.problems.empty()) {
    const std::string source = options.file == "-" ? "standard input" : options.file;
    for (const std::string& problem : parsed.problems) {
      Message(io, "write: " + source + ": " + problem);
    }
    Message(io, "write: nothing was sent");
    return shared::kExitUsage;
  }
  // Warnings are printed only for a document without problems, and do not stop the write.
  for (const std::string& warning : parsed.warnings) {
    Message(io, "write: warning: " + warning);
  }
  // Built once, outside the lambda, so a repeated exchange sends the same loads and events; the
  // clock is passed separately and can be asked again.
  const TDeviceImage image = document::WriteImage(parsed.table);
  const bool verify = !options.exchange.noVerify;
  return shared::RunExchange({"writing {port}", exchange::least::WriteChecked(verify),
                              shared::OnSignal::finish_write,
                              [&](const exchange::Port& port, const exchange::Clock& clock,
                                  const exchange::TryNote& note) -> shared::Exchanged {
                                // Only the verdict is handed on; whatever else the result holds is
                                // dropped here.
                                return port.WriteChecked(image, clock, verify, note).verdict;
                              }},
                             options.exchange, io)
      .status;
}

}  // namespace

shared::Command AddWriteCommand(CLI::App& app) {
  // Shared with the returned runner, because parsing fills the file name in after this function
  // has returned.
  const auto options = std::make_shared<WriteOptions>();
  CLI::App* write =
      app.add_subcommand("write", "write loads and events from a document, the clock from now");
  write
      ->add_option("FILE", options->file,
                   "The document, as read --json prints it; - for standard input.")
      ->required();
  shared::AddExchange(write, options->exchange);
  shared::AddNoVerify(write, options->exchange);
  return {write, [options](const Streams& io) { return WriteCommand(*options, io); }};
}

}  // namespace timerctl::readwrite
