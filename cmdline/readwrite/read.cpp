// timerctl read: the timer's clock, loads and events, as a table or as the
// document that write takes back.
#include <memory>

#include "readwrite/commands.h"
#include "readwrite/plain_table.h"
#include "shared/document.h"
#include "shared/exchange.h"
#include "shared/output.h"

namespace timerctl::readwrite {
namespace {

using shared::Link;
using shared::Streams;

struct ReadOptions {
  shared::ExchangeOptions exchange;
  bool json = false;
  shared::OutputFile output;
};

// `output`: the file that takes what is printed, replaced only once all of
// it is written; an empty path for standard output.
int ReadCommand(const Link& link, bool json, const shared::OutputFile& output, const Streams& io) {
  TDeviceImage image{};
  if (const int status = shared::ReadWholeImage(link, io, image); status != shared::kExitSuccess) {
    return status;
  }
  return shared::Deliver(json ? shared::ImageDocument(image) : PlainTable(image), output, io);
}

}  // namespace

shared::Command AddReadCommand(CLI::App& app) {
  const auto options = std::make_shared<ReadOptions>();
  CLI::App* read = app.add_subcommand("read", "print the timer's clock, loads and events");
  shared::AddExchange(read, options->exchange);
  read->add_flag("--json", options->json,
                 "Print one JSON object with stable English keys instead of the table.");
  read->add_option("--output", options->output.path,
                   "Write to FILE in place of standard output; FILE is replaced only once the "
                   "read succeeded and all of it was written.")
      ->check(shared::NotEmptyFile())
      ->option_text("FILE");
  shared::AddInPlace(read, options->output.inPlace);
  return {
      read, [options](const Streams& io) {
        return shared::OnPort(options->exchange.port, io, [&](int port) {
          return ReadCommand({port, options->exchange.retry}, options->json, options->output, io);
        });
      }};
}

}  // namespace timerctl::readwrite
