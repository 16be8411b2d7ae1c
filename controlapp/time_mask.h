#pragma once

// The time editor's mask: two digits, ":", two digits, ":", two digits, a
// blank in each digit place that holds no digit ("  :  :  " is empty).

#include <QString>

namespace timer {

// A time cell's text laid into the mask: each of its three fields' digits
// aligned to the right of the field's two places, a blank for each missing
// digit, and of a longer field its last two digits ("7:5:0" -> " 7: 5: 0").
QString LayIntoTimeMask(const QString& cellText);

// Whether a mask text is a time the timer can reach: a digit in each of the
// six places, hours up to 23, minutes and seconds up to 59.
bool TimeMaskComplete(const QString& maskText);

}  // namespace timer
