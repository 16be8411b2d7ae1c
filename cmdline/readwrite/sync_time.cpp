// timerctl sync-time: the timer's clock set from this computer's.
#include <memory>
#include <string>

#include "exchange/port.h"
#include "readwrite/commands.h"
#include "shared/clock_sync.h"
#include "shared/run_exchange.h"

namespace timerctl::readwrite {
namespace {

using shared::Streams;

struct SyncTimeOptions {
  shared::ExchangeOptions exchange;
  bool requireSynced = false;
};

constexpr const char* kUnsynchronised =
    "this computer's clock is not synchronised (no time service keeps it, the kernel says)";

// A clock nothing has set (a machine without a real-time clock, just
// booted) is no better than the timer's own: a job refuses to copy it,
// a person is told and it is copied as asked.
bool ClockWorthCopying(bool required, const Streams& io) {
  if (shared::ClockSynchronised(io.environment)) {
    return true;
  }
  if (required) {
    shared::Message(io, std::string(kUnsynchronised) +
                            ", so it is not copied into the timer; sync-time without "
                            "--require-synced copies it all the same");
    return false;
  }
  shared::Message(io, std::string("warning: ") + kUnsynchronised + "; copying it all the same");
  return true;
}

int SyncTimeCommand(const SyncTimeOptions& options, const Streams& io) {
  if (!ClockWorthCopying(options.requireSynced, io)) {
    return shared::kExitExchangeFailed;
  }
  const bool verify = !options.exchange.noVerify;
  return shared::RunExchange({"setting the clock on {port}", exchange::least::SyncTime(verify),
                              shared::OnSignal::finish_write,
                              [&](const exchange::Port& port, const exchange::Clock& clock,
                                  const exchange::TryNote& note) -> shared::Exchanged {
                                return port.SyncTime(clock, verify, note);
                              }},
                             options.exchange, io)
      .status;
}

}  // namespace

shared::Command AddSyncTimeCommand(CLI::App& app) {
  const auto options = std::make_shared<SyncTimeOptions>();
  CLI::App* syncTime = app.add_subcommand("sync-time", "set the timer's clock from this computer");
  shared::AddExchange(syncTime, options->exchange);
  shared::AddNoVerify(syncTime, options->exchange);
  syncTime->add_flag("--require-synced", options->requireSynced,
                     "Refuse, with exit status 1, while the kernel says this computer's clock is "
                     "not synchronised (for the nightly job); else that is a warning.");
  return {syncTime, [options](const Streams& io) { return SyncTimeCommand(*options, io); }};
}

}  // namespace timerctl::readwrite
