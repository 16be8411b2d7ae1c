#pragma once

// timerctl doctor: finds out why the timer does not answer on a port, one
// check after another, each with what to do about it.

#include <CLI/CLI.hpp>

#include "doctor/doctor_system.h"
#include "shared/command.h"

namespace timerctl::doctor {

// Looks at COM `port` on `machine` (this computer unless a test gives a
// tree of its own). Success when the timer answered and no check failed.
shared::Command AddDoctorCommand(CLI::App& app, DoctorSystem machine = {});

}  // namespace timerctl::doctor
