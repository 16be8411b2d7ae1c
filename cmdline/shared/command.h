#pragma once

// What a command is to the command line: what each command's Add function
// gives back, and the options the commands that talk to the timer share.

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "shared/streams.h"

namespace timerctl::shared {

// What runs once the command line has been parsed.
using Runner = std::function<int(const Streams&)>;

struct Command {
  CLI::App* app = nullptr;
  Runner run;
};

// --port as typed: decimal digits, as a person counts ports. The parser's
// own integers would take "010" as octal and "0x1" as hex.
struct PortOption {
  std::string text;
  CLI::Option* option = nullptr;

  std::optional<int> Given() const;
};

PortOption& AddPort(CLI::App* command, PortOption& port);

// What every command that talks to the timer takes.
struct ExchangeOptions {
  PortOption port;
  int retry = 0;
  bool noVerify = false;
};

void AddExchange(CLI::App* command, ExchangeOptions& options);
void AddNoVerify(CLI::App* command, ExchangeOptions& options);

// For an option that names a file: refuses an empty name.
CLI::Validator NotEmptyFile();

// --in-place, for a command whose output goes to a file: the file is
// written into rather than replaced.
void AddInPlace(CLI::App* command, bool& inPlace);

// Runs `command` on the port given, else the program's; exit status 2 when
// there is none.
int OnPort(const PortOption& port, const Streams& io, const std::function<int(int)>& command);

}  // namespace timerctl::shared
