#pragma once

// timerctl: the timer from the command line. Everything but main(): the
// command table over the commands of the folders below, run on whatever
// definition of the library's functions the program is linked with.

#include <iosfwd>
#include <string>
#include <vector>

#include "doctor/doctor_system.h"
#include "shared/environment.h"

namespace timerctl {

// Runs one command line (`args` without the program's name) and returns its
// exit status. Data goes to `out`, messages and the progress line to `err`;
// `write -` reads its document from `in`. `doctor` looks at `machine`.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const shared::Environment& environment = {},
        const doctor::DoctorSystem& machine = {});

// What the parser knows of each command, from the same table Run parses
// with: for the shell's completion and the manual page's test.
struct OptionEntry {
  std::string name;   // "--port", "-h"
  std::string value;  // "N", "FILE"; empty for a flag
};
struct CommandEntry {
  std::string name;
  std::vector<OptionEntry> options;
  std::vector<std::string> arguments;  // "FILE", "K", "STATE"
};
std::vector<CommandEntry> CommandTable();

// The bash completion script made from it: commands, options, files.
std::string BashCompletion();

}  // namespace timerctl
