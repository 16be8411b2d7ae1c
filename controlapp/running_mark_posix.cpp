// Linux installs through the package manager, which needs no mark.
#include "running_mark.h"

RunningMark::RunningMark() = default;
RunningMark::~RunningMark() = default;
