#include <algorithm>

#include "model/time_rule.h"

namespace model {
namespace {

// Reads the time rule's pieces off the front of a text.
class TimeScanner {
 public:
  explicit TimeScanner(QStringView text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == u' ') {
      ++pos_;
    }
  }

  // Blanks, then a run of digits. A long run saturates: it is out of range
  // whatever follows.
  std::optional<int> Number() {
    SkipBlanks();
    const qsizetype start = pos_;
    int value = 0;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      value = std::min(value * 10 + (text_[pos_].unicode() - u'0'), kSaturated);
      ++pos_;
    }
    if (pos_ == start) {
      return std::nullopt;
    }
    return value;
  }

  // Blanks, then ":" when one follows; false leaves the text where it was.
  bool Colon() {
    const qsizetype start = pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == u':') {
      ++pos_;
      return true;
    }
    pos_ = start;
    return false;
  }

  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

 private:
  static constexpr int kSaturated = 1000;

  QStringView text_;
  qsizetype pos_ = 0;
};

}  // namespace

std::optional<TimeOfDay> ParseTimeText(QStringView text) {
  TimeScanner scan(text);
  std::array<int, 3> fields{};  // hours, minutes, seconds
  std::size_t count = 0;
  do {
    const std::optional<int> number = scan.Number();
    if (!number) {
      return std::nullopt;
    }
    fields.at(count++) = *number;
  } while (count < fields.size() && scan.Colon());
  if (!scan.AtEnd()) {
    return std::nullopt;
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) {
    return std::nullopt;
  }
  return TimeOfDay{static_cast<std::uint8_t>(fields[0]), static_cast<std::uint8_t>(fields[1]),
                   static_cast<std::uint8_t>(fields[2])};
}

}  // namespace model
