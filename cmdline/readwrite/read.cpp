// timerctl read: the timer's clock, loads and events, as a table or as the
// document that write takes back.
#include <memory>

#include "document/document.h"
#include "readwrite/commands.h"
#include "readwrite/plain_table.h"
#include "shared/output.h"
#include "shared/run_exchange.h"

namespace timerctl::readwrite {
namespace {

using shared::Streams;

struct ReadOptions {
  shared::ExchangeOptions exchange;
  bool json = false;
  shared::OutputFile output;
};

// `output`: the file that takes what is printed, replaced only once all of
// it is written; an empty path for standard output.
int ReadCommand(const ReadOptions& options, const Streams& io) {
  const shared::Ran ran = shared::RunExchange(shared::ReadAllRequest(), options.exchange, io);
  if (ran.status != shared::kExitSuccess) {
    return ran.status;
  }
  return shared::Deliver(options.json ? document::ImageDocument(ran.image) : PlainTable(ran.image),
                         options.output, io);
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
  return {read, [options](const Streams& io) { return ReadCommand(*options, io); }};
}

}  // namespace timerctl::readwrite
