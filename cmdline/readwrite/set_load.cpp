// timerctl set-load: one load switched on or off, the other three left as
// the timer has them.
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

struct SetLoadOptions {
  shared::ExchangeOptions exchange;
  int load = 0;
  std::string state;
};

Try SetLoadOnce(const Link& link, int load, bool on, bool verify, const Streams& io) {
  return WriteTry(link, io,
                  model::PortName(link.port) + ": switching load " + std::to_string(load) +
                      (on ? " on" : " off"),
                  exchange::least::SetLoad(verify),
                  [&](const exchange::Port& port, const exchange::TryNote& note) {
                    return port.SetLoad(load, on, shared::ClockOf(io.environment), verify, note);
                  });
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
