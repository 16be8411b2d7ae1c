#pragma once

// Bytes as text, two hex digits a byte: how the virtual timer's state file
// and timerctl's document keep the device's image, and how a message names
// a byte.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eventrules {

enum class HexLetters : std::uint8_t { lower, upper };

// `bytes`, each as two digits, high first.
std::string HexText(std::span<const std::uint8_t> bytes, HexLetters letters = HexLetters::lower);

// The bytes `text` spells, two digits a byte in either case; empty when it
// holds anything else or an odd number of digits.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

}  // namespace eventrules
