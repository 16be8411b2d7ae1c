// Bytes as hex text, both ways.

#include "eventrules/hex_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexText, WritesTwoDigitsAByteHighFirstInTheCaseAsked) {
  // 0x00 and 0x0f expose a lost leading zero, and 0xa5 would come out as 5a if the low digit were
  // written first.
  const Bytes bytes{0x00, 0x0f, 0xa5, 0xff, 0x10};
  EXPECT_EQ(eventrules::HexText(bytes), "000fa5ff10");
  EXPECT_EQ(eventrules::HexText(bytes, eventrules::HexLetters::upper), "000FA5FF10");
  EXPECT_EQ(eventrules::HexText(Bytes{}), "");
}

TEST(ParseHex, ReadsEitherCaseAndRefusesAnythingElse) {
  const struct {
    const char* text;
    // Empty text gives an empty vector, while nullopt means refused. The texts g0, 0x and -1 have
    // an even length, so only their characters can get them refused.
    std::optional<Bytes> bytes;
  } kCases[] = {
      {"", Bytes{}},
      {"f5", Bytes{0xf5}},
      {"F5a0", Bytes{0xf5, 0xa0}},
      {"0fFf", Bytes{0x0f, 0xff}},
      {"f", std::nullopt},    // an odd digit
      {"f5 ", std::nullopt},  // a blank
      {"g0", std::nullopt},
      {"0x", std::nullopt},
      {"-1", std::nullopt},
      {"\xc3\xa9", std::nullopt},  // é: no digit, whatever the locale
  };
  for (const auto& c : kCases) {
    // The quotes make a trailing blank visible in the failure message.
    EXPECT_EQ(eventrules::ParseHex(c.text), c.bytes) << '"' << c.text << '"';
  }
}

}  // namespace
