// timerctl sync-time: the timer's clock set from this computer's.
#include <memory>

#include "exchange/port.h"
#include "readwrite/commands.h"
#include "shared/run_exchange.h"

namespace timerctl::readwrite {

shared::Command AddSyncTimeCommand(CLI::App& app) {
  const auto options = std::make_shared<shared::ExchangeOptions>();
  CLI::App* syncTime = app.add_subcommand("sync-time", "set the timer's clock from this computer");
  shared::AddExchange(syncTime, *options);
  shared::AddNoVerify(syncTime, *options);
  return {syncTime, [options](const shared::Streams& io) {
            const bool verify = !options->noVerify;
            return shared::RunExchange(
                       {"setting the clock on {port}", exchange::least::SyncTime(verify),
                        shared::OnSignal::finish_write,
                        [&](const exchange::Port& port, const exchange::Clock& clock)
                            -> shared::Exchanged { return port.SyncTime(clock, verify); }},
                       *options, io)
                .status;
          }};
}

}  // namespace timerctl::readwrite
