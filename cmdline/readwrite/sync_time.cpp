// timerctl sync-time: the timer's clock set from this computer's.
#include <memory>

#include "exchange/port.h"
#include "model/port_list.h"
#include "readwrite/commands.h"
#include "readwrite/write_try.h"
#include "shared/exchange.h"

namespace timerctl::readwrite {
namespace {

using shared::Link;
using shared::Streams;
using shared::Try;

Try SyncTimeOnce(const Link& link, bool verify, const Streams& io) {
  const exchange::Clock clock = shared::ClockOf(io.environment);
  return WriteTry(link, io, "setting the clock on " + model::PortName(link.port),
                  exchange::least::SyncTime(verify),
                  [&](const exchange::Port& port) { return port.SyncTime(clock, verify); });
}

}  // namespace

shared::Command AddSyncTimeCommand(CLI::App& app) {
  const auto options = std::make_shared<shared::ExchangeOptions>();
  CLI::App* syncTime = app.add_subcommand("sync-time", "set the timer's clock from this computer");
  shared::AddExchange(syncTime, *options);
  shared::AddNoVerify(syncTime, *options);
  return {syncTime, [options](const Streams& io) {
            return shared::OnPort(options->port, io, [&](int port) {
              const Link link{port, options->retry};
              return shared::WithRetries(
                  link, io, [&] { return SyncTimeOnce(link, !options->noVerify, io); });
            });
          }};
}

}  // namespace timerctl::readwrite
