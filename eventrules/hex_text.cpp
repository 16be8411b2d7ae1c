/*
 * Converts bytes to hex digits and back, one byte to two characters, with no prefix or separator
 * accepted.
 */
#include "eventrules/hex_text.h"

namespace eventrules {
namespace {

std::optional<int> DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

}  // namespace

std::string HexText(std::span<const std::uint8_t> bytes, HexLetters letters) {
  const std::string_view digits =
      letters == HexLetters::lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  // An even length also keeps text[i + 1] below within the text. Empty text passes and gives an
  // empty vector, not nullopt.
  if (text.size() % 2 != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::optional<int> high = DigitValue(text[i]);
    const std::optional<int> low = DigitValue(text[i + 1]);
    if (!high || !low) {
      return std::nullopt;
    }
    // The high digit fills the upper four bits: "3f" gives 3 << 4 | 15 = 63.
    bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

}  // namespace eventrules
