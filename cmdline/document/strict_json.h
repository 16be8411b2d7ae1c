#pragma once

// A document's JSON read so that no input can crash the reader or pass
// unnoticed: the text must be UTF-8, nested at most kMaxDepth deep, with
// each key once in its object. A number past what a double holds (1e400)
// is kept aside by the place it stands at, so that the field there refuses
// it in its own words.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace timerctl::document {

// Far deeper than any document is: the deepest, an event's field, is 3.
inline constexpr std::size_t kMaxDepth = 64;

struct HugeNumber {
  // Where it stands, as the document's fields are named: ".events[2].day".
  std::string field;
  // As the text has it; the value holds null in its place.
  std::string text;
};

struct StrictJson {
  nlohmann::json value;
  // Why the text is not read, one clause; empty when it is.
  std::string refusal;
  std::vector<HugeNumber> huge;
};

StrictJson ReadStrictJson(std::string_view text);

// `text` fit for a message line: each control character, and each byte that
// is not part of a UTF-8 character, written as "\xHH". The parser quotes
// what it last read, which may end inside a character; a key may hold a
// newline.
std::string Printable(std::string_view text);

}  // namespace timerctl::document
