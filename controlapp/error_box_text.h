#pragma once

// What the platform's error box shows: its caption and its text.

#include <QString>

namespace timer {

// The caption: the program file's name without folder and without
// everything from its first "." on, first letter kept, the rest in lower
// case.
QString ApplicationTitle(const QString& programPath);

// The text: `message` with a full stop added when its last character comes
// after "." in character-code order.
QString WithFullStop(const QString& message);

// The exchange error box's text for a failed exchange, from the library's
// errno after `tries`: nothing attached, no port and anything the library
// does not name keep the program's own message, "Устройство не подключено или
// не выбран COM порт"; a busy computer, a port without CTS, a garbled answer
// and a vanished port are each said as they are.
QString ExchangeErrorText(int error, int tries);

}  // namespace timer
