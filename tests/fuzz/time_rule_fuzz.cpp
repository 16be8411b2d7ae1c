// The time rule against a plain reference of it: split the text into runs
// of blanks, digits, colons and anything else, drop the blanks, and accept
// exactly number, number:number or number:number:number within range.

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "model/time_rule.h"

namespace {

struct Token {
  enum Kind { blank, digits, colon, other } kind;
  QString text;
};

// The runs of the text, blanks dropped once they have split the digits.
std::vector<Token> tokens(const QString& text) {
  std::vector<Token> runs;
  for (QChar c : text) {
    const Token::Kind kind = c == u' '                ? Token::blank
                             : c >= u'0' && c <= u'9' ? Token::digits
                             : c == u':'              ? Token::colon
                                                      : Token::other;
    if (kind == Token::digits && !runs.empty() && runs.back().kind == Token::digits) {
      runs.back().text += c;
    } else {
      runs.push_back({kind, QString(c)});
    }
  }
  std::vector<Token> kept;
  for (Token& t : runs) {
    if (t.kind != Token::blank) {
      kept.push_back(std::move(t));
    }
  }
  return kept;
}

// The value of a run of digits, or -1 when it is above `limit`.
int value(QString digits, int limit) {
  while (digits.size() > 1 && digits.front() == u'0') {
    digits.remove(0, 1);
  }
  if (digits.size() > 2) {
    return -1;
  }
  const int v = digits.toInt();
  return v <= limit ? v : -1;
}

std::optional<model::TimeOfDay> reference(const QString& text) {
  const std::vector<Token> t = tokens(text);
  if (t.empty() || t.size() % 2 == 0 || t.size() > 5) {
    return std::nullopt;
  }
  const int limits[] = {23, 59, 59};
  int fields[3] = {0, 0, 0};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const Token::Kind wanted = i % 2 == 0 ? Token::digits : Token::colon;
    if (t[i].kind != wanted) {
      return std::nullopt;
    }
    if (wanted == Token::digits) {
      fields[i / 2] = value(t[i].text, limits[i / 2]);
      if (fields[i / 2] < 0) {
        return std::nullopt;
      }
    }
  }
  return model::TimeOfDay{static_cast<std::uint8_t>(fields[0]),
                          static_cast<std::uint8_t>(fields[1]),
                          static_cast<std::uint8_t>(fields[2])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks how the rest reads: as Latin-1, or as UTF-8 (so
  // digits of other scripts come up too).
  const char* text = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<qsizetype>(size - 1);
  const QString input =
      data[0] % 2 ? QString::fromUtf8(text, length) : QString::fromLatin1(text, length);

  const auto got = model::ParseTimeText(input);
  const auto want = reference(input);
  if (got.has_value() != want.has_value() ||
      (got && (got->hours != want->hours || got->minutes != want->minutes ||
               got->seconds != want->seconds))) {
    std::abort();
  }
  return 0;
}
