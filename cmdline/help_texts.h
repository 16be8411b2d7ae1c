#pragma once

// The prose of the help pages, one page a command.

#include <string>

#include "man_page.h"

namespace timerctl::help {

ManPage Overview();
ManPage Read();
ManPage Write();
ManPage SyncTime();
ManPage SetLoad();
ManPage Doctor();
ManPage Plan();

std::string ExitStatus();
// Names the file that holds the timer program's settings: this user's own in
// the help, where it is found for any user in the installed manual page.
std::string Files();
std::string FilesInManual();
std::string SeeAlso();

}  // namespace timerctl::help
