// timerctl sync-time: the timer's clock set from this computer's.
#include <memory>
#include <optional>

#include "model/device_image.h"
#include "readwrite/commands.h"
#include "readwrite/read_back.h"
#include "shared/exchange.h"
#include "shared/exchange_cost.h"
#include "shared/exchange_signals.h"
#include "shared/port_session.h"

namespace timerctl::readwrite {
namespace {

using shared::GetTimeCost;
using shared::kExitSuccess;
using shared::Link;
using shared::PortName;
using shared::SetTimeCost;
using shared::Streams;
using shared::Try;

Try SyncTimeOnce(const Link& link, bool verify, const Streams& io) {
  shared::PortSession session(link.port);
  if (!session.opened()) {
    return {shared::NotOpened(io, link.port), false};
  }
  const QDateTime stamped = shared::Now(io.environment);
  TDeviceImage clock{};
  model::StampClock(clock, model::ClockToWrite(stamped));
  const shared::ExchangeSignals signalGuard(shared::OnSignal::finish_write,
                                            io.environment.progress);
  TDeviceImage held{};
  const SendResults results = SendAndReadBack(
      io, "setting the clock on " + PortName(link.port), SetTimeCost().waits, GetTimeCost().waits,
      verify, [&] { return settime(clock.weekday, clock.hours, clock.minutes, clock.seconds); },
      [&] { return gettime(&held.weekday, &held.hours, &held.minutes, &held.seconds); });
  const bool again = !signalGuard.Held();
  if (results.sent != 0) {
    return {shared::NoValidAnswer(io, link.port, true), again};
  }
  if (!verify) {
    return {kExitSuccess};
  }
  const std::optional<model::WriteDifference> difference =
      model::CompareClock(clock, held, Since(stamped, io.environment), model::ReadBack::head);
  return Checked(link, io, again, results.readBack,
                 difference ? std::vector{*difference} : std::vector<model::WriteDifference>{});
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
