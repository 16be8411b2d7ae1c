#pragma once

// timerctl doctor: finds out why the timer does not answer on a port, one
// check after another, each with what to do about it.

#include <CLI/CLI.hpp>

#include "shared/command.h"

namespace timerctl::doctor {

// Looks at COM `port` through the environment's DoctorSystem. Success when
// the timer answered and no check failed.
shared::Command AddDoctorCommand(CLI::App& app);

}  // namespace timerctl::doctor
