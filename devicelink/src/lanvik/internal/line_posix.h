#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lanvik/internal/line.h"

namespace lanvik {

// COM `number` as a device path: /dev/comN where that exists, else
// /dev/ttyS(N-1). Numbers below 1 name no device.
std::optional<std::string> port_path(int number,
                                     const std::function<bool(const std::string&)>& exists);

// Opens a terminal device for its modem-control lines only, exclusively;
// nullptr when it cannot be opened or another holder has it.
std::unique_ptr<Line> open_serial(const std::string& path, Pacer& pacer);

}  // namespace lanvik
