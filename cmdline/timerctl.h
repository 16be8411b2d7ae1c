#pragma once

// timerctl: the timer from the command line. Everything but main(): the
// command table, help and manual page over the commands of the folders
// below, run on whatever definition of the library's functions the program
// is linked with.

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

}  // namespace timerctl
