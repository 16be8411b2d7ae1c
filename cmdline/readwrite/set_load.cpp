// timerctl set-load: one load switched on or off, the other three left as
// the timer has them.
#include <memory>

#include "exchange/port.h"
#include "readwrite/commands.h"
#include "shared/run_exchange.h"

namespace timerctl::readwrite {
namespace {

struct SetLoadOptions {
  shared::ExchangeOptions exchange;
  int load = 0;
  std::string state;
};

// The load number goes on 1-based, as typed. Both lambda captures and options are references, so
// the exchange must finish before this function returns, as reading its status here requires.
int SetLoadCommand(const SetLoadOptions& options, const shared::Streams& io) {
  const int load = options.load;
  // The parser admits just "on" and "off", so whatever is not "on" means off.
  const bool on = options.state == "on";
  const bool verify = !options.exchange.noVerify;
  return shared::RunExchange(
             {"{port}: switching load " + std::to_string(load) + (on ? " on" : " off"),
              exchange::least::SetLoad(verify), shared::OnSignal::finish_write,
              [&](const exchange::Port& port, const exchange::Clock& clock,
                  const exchange::TryNote& note) -> shared::Exchanged {
                return port.SetLoad(load, on, clock, verify, note);
              }},
             options.exchange, io)
      .status;
}

}  // namespace

shared::Command AddSetLoadCommand(CLI::App& app) {
  // The parser writes into these fields later, when the command line is parsed, so they must
  // outlive this function; the runner's copy of the pointer keeps them alive.
  const auto options = std::make_shared<SetLoadOptions>();
  CLI::App* setLoad = app.add_subcommand("set-load", "switch one load on or off");
  // Refusing other numbers here means SetLoadCommand needs no range check of its own.
  setLoad->add_option("K", options->load, "The load, 1-4.")->required()->check(CLI::Range(1, 4));
  setLoad->add_option("STATE", options->state, "on or off: what load K is switched to.")
      ->required()
      ->check(CLI::IsMember({"on", "off"}));
  shared::AddExchange(setLoad, options->exchange);
  shared::AddNoVerify(setLoad, options->exchange);
  return {setLoad, [options](const shared::Streams& io) { return SetLoadCommand(*options, io); }};
}

}  // namespace timerctl::readwrite
