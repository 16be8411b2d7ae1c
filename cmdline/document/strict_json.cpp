#include "document/strict_json.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "eventrules/hex_text.h"

namespace timerctl::document {
namespace {

using Json = nlohmann::json;

// A few are plenty for any document; past that the text is refused rather
// than read again once for each.
constexpr std::size_t kMaxHugeNumbers = 16;

std::string Hex(unsigned char byte) {
  const std::uint8_t bytes[] = {byte};
  return "0x" + eventrules::HexText(bytes, eventrules::HexLetters::upper);
}

// Whether `text` reads as a JSON text in UTF-16 or UTF-32 (`width` 2 or
// 4 bytes a unit), little- or big-endian: a whole number of units, an ASCII
// character first (after a byte-order mark), and no unit zero or past
// Unicode. Zero bytes alone (a binary file) make no such text.
bool WideText(std::string_view text, std::size_t width, bool bigEndian) {
  if (text.empty() || text.size() % width != 0) {
    return false;
  }
  const auto unit = [&](std::size_t i) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < width; ++b) {
      value = value << 8 |
              static_cast<unsigned char>(text[i * width + (bigEndian ? b : width - 1 - b)]);
    }
    return value;
  };
  const std::size_t units = text.size() / width;
  const std::size_t first = unit(0) == 0xFEFF ? 1 : 0;
  if (first == units || unit(first) >= 0x80) {
    return false;
  }
  for (std::size_t i = first; i < units; ++i) {
    if (const std::uint32_t value = unit(i); value == 0 || value > 0x10FFFF) {
      return false;
    }
  }
  return true;
}

std::string OtherEncoding(std::string_view text) {
  for (const auto& [width, name] :
       {std::pair<std::size_t, const char*>{4, "UTF-32"}, {2, "UTF-16"}}) {
    if (WideText(text, width, false) || WideText(text, width, true)) {
      return name;
    }
  }
  return {};
}

// The length of the well-formed UTF-8 sequence at `i`; 0 when there is none.
std::size_t SequenceAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) {
      return 0;
    }
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return length;
}

// The offset of the first byte that is not well-formed UTF-8.
std::optional<std::size_t> NotUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceAt(text, i);
    if (length == 0) {
      return i;
    }
    i += length;
  }
  return std::nullopt;
}

// The parser's message without its "[json.exception...] " prefix.
std::string ParseErrorText(const char* what) {
  const std::string text = what;
  const std::size_t end = text.find("] ");
  return text.rfind("[json.", 0) == 0 && end != std::string::npos ? text.substr(end + 2) : text;
}

// Reads the whole text through the parser's events, building nothing: it
// stops at the first level too deep or key given twice, and notes where a
// number too large for a double stands. Only a text it passes is parsed
// into a value, whose building and destruction then stay shallow.
class Screen {
 public:
  struct Huge {
    std::string field;
    std::string text;
    std::size_t end = 0;
  };

  std::string refusal;
  std::optional<Huge> huge;

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(std::int64_t) { return Value(); }
  bool number_unsigned(std::uint64_t) { return Value(); }
  bool number_float(double, const std::string&) { return Value(); }
  bool string(std::string&) { return Value(); }
  bool binary(Json::binary_t&) { return Value(); }

  bool start_object(std::size_t) { return Open(false); }
  bool start_array(std::size_t) { return Open(true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& name) {
    Level& level = levels_.back();
    if (!level.keys.insert(name).second) {
      refusal = Field(levels_.size() - 1) + "." + Printable(name) +
                ": given twice; each field must be given once";
      return false;
    }
    level.key = name;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    if (error.id == 406) {
      huge = Huge{Field(), token, position};
    } else {
      refusal = "not JSON: " + Printable(ParseErrorText(error.what()));
    }
    return false;
  }

 private:
  struct Level {
    bool array = false;
    std::size_t items = 0;
    std::string key;
    std::set<std::string> keys;
  };

  // The field the next value is read into; with `depth`, the field of the
  // value open at that depth.
  std::string Field(std::size_t depth = kMaxDepth) const {
    std::string field;
    for (std::size_t i = 0; i < levels_.size() && i < depth; ++i) {
      const Level& level = levels_[i];
      // Appended piece by piece: GCC 12 at -O3 takes "." + std::string&& for
      // an overlapping copy.
      if (level.array) {
        field += '[';
        field += std::to_string(level.items);
        field += ']';
      } else {
        field += '.';
        field += Printable(level.key);
      }
    }
    return field;
  }

  bool Value() {
    if (!levels_.empty()) {
      ++levels_.back().items;
    }
    return true;
  }

  bool Open(bool array) {
    if (levels_.size() >= kMaxDepth) {
      // The field it starts in: the whole path would fill the screen.
      const std::string field = Field();
      refusal = field.substr(0, field.find_first_of(".[", 1)) + ": nested more than " +
                std::to_string(kMaxDepth) + " levels deep, far deeper than any document";
      return false;
    }
    levels_.push_back({array, 0, {}, {}});
    return true;
  }

  bool Close() {
    levels_.pop_back();
    return Value();
  }

  std::vector<Level> levels_;
};

}  // namespace

std::string Printable(std::string_view text) {
  std::string printable;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceAt(text, i);
    if (length == 0 || static_cast<unsigned char>(text[i]) < 0x20) {
      printable += "\\x" + Hex(static_cast<unsigned char>(text[i])).substr(2);
      ++i;
    } else {
      printable.append(text.substr(i, length));
      i += length;
    }
  }
  return printable;
}

StrictJson ReadStrictJson(std::string_view text) {
  StrictJson read;
  if (const std::string encoding = OtherEncoding(text); !encoding.empty()) {
    read.refusal = encoding + " is not read: save the file as UTF-8";
    return read;
  }
  // No text holds a zero byte: this is some other kind of file.
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
    read.refusal = "not a text document (a zero byte at offset " + std::to_string(zero) +
                   "): give a document as read --json prints it";
    return read;
  }
  if (const std::optional<std::size_t> at = NotUtf8(text)) {
    read.refusal = "byte " + Hex(static_cast<unsigned char>(text[*at])) + " at offset " +
                   std::to_string(*at) + " is not UTF-8: save the file as UTF-8";
    return read;
  }
  std::string screened(text);
  while (true) {
    Screen screen;
    if (Json::sax_parse(screened, &screen)) {
      break;
    }
    if (!screen.huge) {
      read.refusal = screen.refusal;
      return read;
    }
    const std::size_t start = screened.rfind(screen.huge->text, screen.huge->end);
    if (start == std::string::npos || read.huge.size() == kMaxHugeNumbers) {
      read.refusal =
          screen.huge->field + ": " + screen.huge->text + " is a number past any field's range";
      return read;
    }
    read.huge.push_back({screen.huge->field, screen.huge->text});
    screened.replace(start, screen.huge->text.size(), "null");
  }
  read.value = Json::parse(screened);
  return read;
}

}  // namespace timerctl::document
