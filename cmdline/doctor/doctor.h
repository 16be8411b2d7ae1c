#pragma once

// timerctl doctor: finds out why the timer does not answer on a port, one
// check after another, each with what to do about it.

#include "commands.h"

namespace timerctl {

// Looks at COM `port` through `io.environment.doctor`. Success when the
// timer answered and no check failed.
int DoctorCommand(int port, bool json, const Streams& io);

}  // namespace timerctl
