#pragma once

// The ports the program lists, COM1-COM4, which timerctl's default port is
// one of, and the name a port is shown and said by.

#include <QStringList>
#include <string>

namespace model {

inline constexpr int kListedPorts = 4;

// "COM1" for port 1.
std::string PortName(int number);

// The program's port list, item k port k + 1.
QStringList PortItems();

}  // namespace model
