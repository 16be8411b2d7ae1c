// timerctl set-load: one load switched on or off, the other three left as
// the timer has them.
#include <memory>

#include "model/write_check.h"
#include "readwrite/commands.h"
#include "readwrite/read_back.h"
#include "shared/exchange.h"
#include "shared/exchange_cost.h"
#include "shared/exchange_signals.h"
#include "shared/port_session.h"
#include "shared/progress_line.h"

namespace timerctl::readwrite {
namespace {

using shared::GetStateCost;
using shared::kExitSuccess;
using shared::Link;
using shared::PortName;
using shared::SetStateCost;
using shared::Streams;
using shared::Try;

struct SetLoadOptions {
  shared::ExchangeOptions exchange;
  int load = 0;
  std::string state;
};

// What one try of set-load got back from each of its calls.
struct SetLoadCalls {
  std::int32_t got = 0;
  std::int32_t set = 0;
  std::int32_t readBack = 0;
};

Try SetLoadOnce(const Link& link, int load, bool on, bool verify, const Streams& io) {
  shared::PortSession session(link.port);
  if (!session.opened()) {
    return {shared::NotOpened(io, link.port), false};
  }
  TDeviceImage wanted{};
  TDeviceImage held{};
  SetLoadCalls calls;
  const shared::ExchangeSignals signalGuard(shared::OnSignal::finish_write,
                                            io.environment.progress);
  {
    shared::ProgressLine progress(
        io.err, io.environment.progress,
        PortName(link.port) + ": switching load " + std::to_string(load) + (on ? " on" : " off"),
        GetStateCost().waits + SetStateCost().waits +
            (verify ? GetStateCost().waits : std::chrono::milliseconds{0}),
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
    return {shared::NoValidAnswer(io, link.port, calls.got == 0), again};
  }
  if (!verify) {
    return {kExitSuccess};
  }
  return Checked(link, io, again, calls.readBack, model::CompareLoads(wanted, held));
}

}  // namespace

shared::Command AddSetLoadCommand(CLI::App& app) {
  const auto options = std::make_shared<SetLoadOptions>();
  CLI::App* setLoad = app.add_subcommand("set-load", "switch one load on or off");
  setLoad->add_option("K", options->load, "The load, 1-4.")->required()->check(CLI::Range(1, 4));
  setLoad->add_option("STATE", options->state, "on or off: what load K is switched to.")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  shared::AddExchange(setLoad, options->exchange);
  shared::AddNoVerify(setLoad, options->exchange);
  return {setLoad, [options](const Streams& io) {
            return shared::OnPort(options->exchange.port, io, [&](int port) {
              const Link link{port, options->exchange.retry};
              const bool on = options->state == "on";
              const bool verify = !options->exchange.noVerify;
              return shared::WithRetries(
                  link, io, [&] { return SetLoadOnce(link, options->load, on, verify, io); });
            });
          }};
}

}  // namespace timerctl::readwrite
