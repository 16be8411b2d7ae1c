#pragma once

// What a read-back found different from a write, in words for a script's
// log: "row 14: action on, sent off".

#include <string>
#include <vector>

#include "exchange/write_check.h"

namespace timerctl::shared {

std::string DifferenceText(const exchange::WriteDifference& difference);

// The differences joined by "; ".
std::string DifferencesText(const std::vector<exchange::WriteDifference>& differences);

}  // namespace timerctl::shared
