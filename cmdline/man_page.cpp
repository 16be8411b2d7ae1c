#include "man_page.h"

#include <sstream>
#include <string_view>
#include <vector>

namespace timerctl {
namespace {

constexpr std::size_t kWidth = 79;
constexpr std::size_t kTextIndent = 7;
constexpr std::size_t kOptionTextIndent = 14;

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) {
    columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return columns;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos;
       start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Paragraphs filled to the page's width at `indent`; lines that start with a
// blank kept as they stand.
std::string Fill(std::string_view text, std::size_t indent) {
  const std::string pad(indent, ' ');
  std::string result;
  std::string line;
  const auto finish = [&] {
    if (!line.empty()) {
      result += pad + line + '\n';
      line.clear();
    }
  };
  for (const std::string_view source : Split(text, '\n')) {
    if (source.empty()) {
      finish();
      result += '\n';
    } else if (source.front() == ' ') {
      finish();
      result += pad;
      result += source;
      result += '\n';
    } else {
      for (const std::string_view word : Split(source, ' ')) {
        if (word.empty()) {
          continue;
        }
        if (!line.empty() && indent + Columns(line) + 1 + Columns(word) > kWidth) {
          finish();
        }
        line += line.empty() ? "" : " ";
        line += word;
      }
    }
  }
  finish();
  return result;
}

std::string Section(const char* title, std::string_view text) {
  return std::string(title) + '\n' + Fill(text, kTextIndent) + '\n';
}

// One usage a line, none of them filled.
std::string Synopsis(std::string_view text) {
  std::string section = "SYNOPSIS\n";
  for (const std::string_view line : Split(text, '\n')) {
    section += std::string(kTextIndent, ' ');
    section += line;
    section += '\n';
  }
  return section + '\n';
}

std::string OptionEntries(const std::vector<const CLI::Option*>& options, bool positional) {
  std::string entries;
  for (const CLI::Option* option : options) {
    std::string names = option->get_name(positional, !positional);
    for (std::size_t comma = 0; (comma = names.find(',', comma)) != std::string::npos; comma += 2) {
      names.replace(comma, 1, ", ");
    }
    if (!option->get_option_text().empty()) {
      names += ' ' + option->get_option_text();
    }
    entries += Fill(names, kTextIndent) + Fill(option->get_description(), kOptionTextIndent);
    entries += '\n';
  }
  return entries;
}

}  // namespace

ManPageFormatter::ManPageFormatter(std::string exitStatus, std::function<std::string()> files)
    : exitStatus_(std::move(exitStatus)), files_(std::move(files)) {}

void ManPageFormatter::Describe(const CLI::App* app, ManPage page) {
  pages_[app] = std::move(page);
}

std::string ManPageFormatter::make_help(const CLI::App* app, std::string name,
                                        CLI::AppFormatMode) const {
  const auto found = pages_.find(app);
  const ManPage page = found != pages_.end() ? found->second : ManPage{};
  std::string help = Section("NAME", name + " - " + app->get_description());
  help += Synopsis(page.synopsis);
  help += Section("DESCRIPTION", page.description);

  const std::vector<const CLI::App*> commands = app->get_subcommands({});
  if (!commands.empty()) {
    help += "COMMANDS\n";
    for (const CLI::App* command : commands) {
      help += Fill(command->get_name(), kTextIndent) +
              Fill(command->get_description(), kOptionTextIndent) + '\n';
    }
  }
  const auto positionals =
      app->get_options([](const CLI::Option* option) { return option->get_positional(); });
  if (!positionals.empty()) {
    help += "ARGUMENTS\n" + OptionEntries(positionals, true);
  }
  const auto options =
      app->get_options([](const CLI::Option* option) { return option->nonpositional(); });
  if (!options.empty()) {
    help += "OPTIONS\n" + OptionEntries(options, false);
  }

  help += Section("EXIT STATUS", exitStatus_);
  help += Section("FILES", files_());
  if (!page.examples.empty()) {
    help += Section("EXAMPLES", page.examples);
  }
  return help;
}

}  // namespace timerctl
