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

}  // namespace timer
