#pragma once

// The commands that read the timer's memory or change it: read, write,
// sync-time and set-load. Each adds itself to the command line with its
// options and runs on the port chosen.

#include <CLI/CLI.hpp>

#include "shared/command.h"

namespace timerctl::readwrite {

shared::Command AddReadCommand(CLI::App& app);
// The document is checked before the port is opened. Unless --no-verify is
// given each write is read back at once and compared with what was sent:
// only a timer that holds it all counts as written.
shared::Command AddWriteCommand(CLI::App& app);
shared::Command AddSyncTimeCommand(CLI::App& app);
shared::Command AddSetLoadCommand(CLI::App& app);

}  // namespace timerctl::readwrite
