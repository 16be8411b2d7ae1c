/*
 * Both functions work on one fixed layout, digit places and colons, set by the two constants
 * below: field f starts at index f * 3, so the minutes of "12:34:56" are at 3 and 4.
 */
#include "time_mask.h"

#include <QStringList>

#include "model/time_rule.h"

namespace timer {
namespace {

constexpr int kFields = 3;
constexpr int kPlaces = 2;

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

QString LayIntoTimeMask(const QString& cellText) {
  const QStringList fields = cellText.split(u':');
  QStringList laid;
  for (int f = 0; f < kFields; ++f) {
    QString digits;
    if (f < fields.size()) {
      for (const QChar c : fields.at(f)) {
        if (IsDigit(c)) {
          digits += c;
        }
      }
    }
    laid += digits.right(kPlaces).rightJustified(kPlaces, u' ');
  }
  return laid.join(u':');
}

bool TimeMaskComplete(const QString& maskText) {
  // 3 * 3 - 1 is 8 characters. This test must come first, because at() below needs every index to
  // lie inside the text.
  if (maskText.size() != kFields * (kPlaces + 1) - 1) {
    return false;
  }
  for (int f = 0; f < kFields; ++f) {
    for (int p = 0; p < kPlaces; ++p) {
      if (!IsDigit(maskText.at(f * (kPlaces + 1) + p))) {
        return false;
      }
    }
  }
  // An out-of-range field would be written as a disabled event.
  return model::ParseTimeText(maskText).has_value();
}

}  // namespace timer
