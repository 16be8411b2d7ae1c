/*
 * Tells whether a serial port serves as the system console. kernel_name reduces a device path to
 * the name the kernel uses, and console_reason looks for that name first among the active
 * consoles, then on the kernel's command line. The first match gives a readable reason; an empty
 * result means none was found.
 */
#include <fstream>
#include <sstream>
#include <vector>

#include "lanvik/internal/line_posix.h"

namespace lanvik {
namespace {

// A file that cannot be opened gives an empty list, which matches no name.
std::vector<std::string> words_of_first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  std::istringstream words(line);
  std::vector<std::string> result;
  for (std::string word; words >> word;) {
    result.push_back(word);
  }
  return result;
}

}  // namespace

std::optional<std::string> console_reason(const std::string& name, const std::filesystem::path& sys,
                                          const std::filesystem::path& proc) {
  if (name == "console") {
    return "it is the console device itself";
  }
  for (const std::string& word :
       words_of_first_line(sys / "class" / "tty" / "console" / "active")) {
    if (word == name) {
      return "/sys/class/tty/console/active names " + name;
    }
  }
  for (const std::string& word : words_of_first_line(proc / "cmdline")) {
    constexpr std::string_view kConsole = "console=";
    if (!word.starts_with(kConsole)) {
      continue;
    }
    // console=ttyS0,115200n8: the options follow the name.
    const std::string value = word.substr(kConsole.size());
    // Without a comma find returns npos, and substr then takes the whole value.
    if (value.substr(0, value.find(',')) == name) {
      return "the kernel command line says " + word;
    }
  }
  return std::nullopt;
}

// Links are followed, so a link named com1 to ttyS0 gives "ttyS0"; if that fails, the path's own
// last part is used.
std::string kernel_name(const std::string& path) {
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(path, error);
  return (error ? std::filesystem::path(path) : device).filename().string();
}

}  // namespace lanvik
