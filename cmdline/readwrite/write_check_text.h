#pragma once

// What a read-back found different from a write, in words for a script's
// log: "row 14: action on, sent off".

#include <string>
#include <vector>

#include "model/write_check.h"

namespace timerctl::readwrite {

std::string DifferenceText(const model::WriteDifference& difference);

// The differences joined by "; ".
std::string DifferencesText(const std::vector<model::WriteDifference>& differences);

}  // namespace timerctl::readwrite
