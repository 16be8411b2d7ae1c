/*
 * Turns saved devices into text and back, and works out the paths of the state file and its port
 * locks. Reading goes from load_state_file to parse_state, which takes off one line at a time and
 * hands its words to small parsers that return nothing on bad input. One bad line rejects the
 * whole text, so a caller gets all the listed devices or none.
 */
#include "virtualtimer/state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "eventrules/hex_text.h"

namespace virtualtimer {
namespace {

constexpr std::string_view kHeader = "lanvik-virtualtimer-state 1";
// Later than this is no time a clock was ever set to, and would overflow
// the nanoseconds it is kept in.
constexpr std::uint64_t kLastSecond = 1ULL << 32;

// The carriage return counts as a blank, so files with CRLF line ends parse too.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t\r", at);
    if (begin == std::string_view::npos) {
      break;
    }
    // The last word has no blank after it; the min turns npos into the line's length.
    const std::size_t end = std::min(line.find_first_of(" \t\r", begin), line.size());
    result.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return result;
}

std::optional<Image> parse_image(std::string_view hex) {
  const std::optional<std::vector<std::uint8_t>> bytes = eventrules::ParseHex(hex);
  Image image{};
  // The length must match before the copy, which has no bounds check of its own on the fixed
  // array.
  if (!bytes || bytes->size() != image.size()) {
    return std::nullopt;
  }
  std::copy(bytes->begin(), bytes->end(), image.begin());
  return image;
}

std::optional<std::uint64_t> parse_digits(std::string_view digits) {
  // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits.
  if (digits.empty() || digits.size() > 18) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::chrono::system_clock::time_point> parse_time(std::string_view text) {
  const std::size_t point = text.find('.');
  const auto seconds = parse_digits(text.substr(0, point));
  // Without a point, substr takes the whole text. The limit of 2^32 seconds is about 4.3e18 ns,
  // within the 9.2e18 a signed 64-bit count holds.
  if (!seconds || *seconds >= kLastSecond) {
    return std::nullopt;
  }
  std::uint64_t nanoseconds = 0;
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    const auto value = parse_digits(fraction);
    // parse_digits allows 18 digits, so the limit of nine needs its own test; an empty fraction,
    // as in "5.", has already failed there.
    if (!value || fraction.size() > 9) {
      return std::nullopt;
    }
    nanoseconds = *value;
    // Scales the fraction to nanoseconds by its missing digits: "25" is multiplied by ten seven
    // times and gives 250000000.
    for (std::size_t i = fraction.size(); i < 9; ++i) {
      nanoseconds *= 10;
    }
  }
  const auto since_epoch = std::chrono::seconds(*seconds) + std::chrono::nanoseconds(nanoseconds);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

std::string format_time(std::chrono::system_clock::time_point time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  // Rounding down keeps the remainder between 0 and 999999999, which the nine-digit field below
  // relies on.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(seconds.count()),
                static_cast<long long>((since_epoch - seconds).count()));
  return text;
}

}  // namespace

std::string format_state(const SavedState& state) {
  std::string text(kHeader);
  text += "\n# comN, the 74 image bytes in hex, the Unix time its clock showed that time\n";
  for (std::size_t port = 0; port < state.size(); ++port) {
    if (!state[port]) {
      continue;
    }
    text += "com" + std::to_string(port + 1) + ' ';
    text += eventrules::HexText(state[port]->image);
    if (state[port]->second_began) {
      text += ' ' + format_time(*state[port]->second_began);
    }
    text += '\n';
  }
  return text;
}

std::optional<SavedState> parse_state(std::string_view text) {
  SavedState state;
  bool header_seen = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // A last line without a newline has end equal to the size, and the min keeps the cut from
    // going past the text.
    text.remove_prefix(std::min(end + 1, text.size()));

    const auto parts = words(line);
    if (parts.empty() || parts.front().front() == '#') {
      continue;
    }
    if (!header_seen) {
      // The words are joined again with one space, so extra blanks in the header line do no harm.
      if (parts.size() != 2 || std::string(parts[0]) + ' ' + std::string(parts[1]) != kHeader) {
        return std::nullopt;
      }
      header_seen = true;
      continue;
    }
    if (parts.size() < 2 || parts.size() > 3 || parts[0].size() != 4 ||
        parts[0].substr(0, 3) != "com" || parts[0][3] < '1' || parts[0][3] > '4') {
      return std::nullopt;
    }
    auto& slot = state[static_cast<std::size_t>(parts[0][3] - '1')];
    const auto image = parse_image(parts[1]);
    // A slot already filled means a second line for the same port, which counts as damage rather
    // than replacing the first.
    if (slot || !image) {
      return std::nullopt;
    }
    SavedDevice device{*image, std::nullopt};
    if (parts.size() == 3) {
      device.second_began = parse_time(parts[2]);
      if (!device.second_began) {
        return std::nullopt;
      }
    }
    slot = device;
  }
  if (!header_seen) {
    return std::nullopt;
  }
  return state;
}

StateFileRead load_state_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Only a file known to be absent counts as missing. Other status errors go on to the open below,
  // so that they are reported as a problem and not taken for a fresh start.
  if (status.type() == std::filesystem::file_type::not_found) {
    return {};
  }
  try {
    // Cleared so that an older error is not reported as this one's cause; EIO stands in when the
    // stream leaves errno at zero.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      return {std::nullopt,
              "cannot be read: " + std::string(std::strerror(errno != 0 ? errno : EIO))};
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
      return {std::nullopt,
              "cannot be read: " + std::string(std::strerror(errno != 0 ? errno : EIO))};
    }
    // An empty file gives empty text, which has no header and so ends up as damaged, not as
    // missing.
    std::optional<SavedState> state = parse_state(text.str());
    if (!state) {
      return {std::nullopt, "is damaged"};
    }
    return {std::move(state), {}};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, "cannot be read: out of memory"};
  }
}

std::optional<SavedState> read_state_file(const std::filesystem::path& path) {
  return load_state_file(path).state;
}

std::filesystem::path port_lock_path(const std::filesystem::path& state_file, int port) {
  std::filesystem::path lock = state_file;
  // Appending with += adds no separator, so the lock becomes a sibling of the state file:
  // "a.state" with port 2 gives "a.state.com2.lock".
  lock += ".com" + std::to_string(port) + ".lock";
  return lock;
}

std::optional<std::filesystem::path> state_path(const char* state_variable,
                                                const char* xdg_cache_home, const char* home) {
  if (state_variable != nullptr) {
    if (*state_variable == '\0') {
      return std::nullopt;
    }
    return std::filesystem::path(state_variable);
  }
  std::filesystem::path cache;
  // A relative cache folder is passed over in favour of the home folder, so the path from this
  // branch does not depend on the working directory.
  if (xdg_cache_home != nullptr && xdg_cache_home[0] == '/') {
    cache = xdg_cache_home;
  } else if (home != nullptr && *home != '\0') {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return cache / "lanvik" / "virtualtimer.state";
}

}  // namespace virtualtimer
