#include "man_page.h"

#include <cstdio>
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

// An option or argument, or a command in a list of them.
struct Entry {
  std::string names;
  // What the option takes ("N"); empty for a flag.
  std::string value;
  std::string description;
};

// Hidden options (those in no group) are left out.
std::vector<Entry> OptionEntries(const CLI::App* app, bool positional) {
  std::vector<Entry> entries;
  for (const CLI::Option* option : app->get_options([positional](const CLI::Option* option) {
         return !option->get_group().empty() &&
                (positional ? option->get_positional() : option->nonpositional());
       })) {
    std::string names = option->get_name(positional, !positional);
    for (std::size_t comma = 0; (comma = names.find(',', comma)) != std::string::npos; comma += 2) {
      names.replace(comma, 1, ", ");
    }
    entries.push_back({names, option->get_option_text(), option->get_description()});
  }
  return entries;
}

// What a page is made of, in the order it is shown; a terminal page and a
// roff page write each part in their own way.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  virtual void Heading(std::string_view title) = 0;
  // Paragraphs as in ManPage::description.
  virtual void Prose(std::string_view text) = 0;
  // One line each, none of them filled.
  virtual void Lines(std::string_view text) = 0;
  virtual void Entries(const std::vector<Entry>& entries) = 0;
  virtual void Commands(const std::vector<const CLI::App*>& commands) = 0;
};

struct PageText {
  const ManPage& page;
  const std::string& exitStatus;
  const std::string& files;
  std::string seeAlso;
};

void Compose(PageWriter& writer, const CLI::App* app, const std::string& name,
             const PageText& text) {
  writer.Heading("NAME");
  writer.Prose(name + " - " + app->get_description());
  writer.Heading("SYNOPSIS");
  writer.Lines(text.page.synopsis);
  writer.Heading("DESCRIPTION");
  writer.Prose(text.page.description);
  // Hidden commands (those in no group, as the spelling "help COMMAND") are
  // left out, as hidden options are.
  const auto shown = [](const CLI::App* command) { return !command->get_group().empty(); };
  if (const auto commands = app->get_subcommands(shown); !commands.empty()) {
    writer.Heading("COMMANDS");
    writer.Commands(commands);
  }
  if (const auto arguments = OptionEntries(app, true); !arguments.empty()) {
    writer.Heading("ARGUMENTS");
    writer.Entries(arguments);
  }
  if (const auto options = OptionEntries(app, false); !options.empty()) {
    writer.Heading("OPTIONS");
    writer.Entries(options);
  }
  writer.Heading("EXIT STATUS");
  writer.Prose(text.exitStatus);
  writer.Heading("FILES");
  writer.Prose(text.files);
  if (!text.page.examples.empty()) {
    writer.Heading("EXAMPLES");
    writer.Prose(text.page.examples);
  }
  if (!text.seeAlso.empty()) {
    writer.Heading("SEE ALSO");
    writer.Prose(text.seeAlso);
  }
}

// The page on a terminal, 79 columns wide.
class TextWriter final : public PageWriter {
 public:
  std::string text;

  void Heading(std::string_view title) override {
    text += title;
    text += '\n';
  }
  void Prose(std::string_view prose) override { text += Fill(prose, kTextIndent) + '\n'; }
  void Lines(std::string_view lines) override {
    for (const std::string_view line : Split(lines, '\n')) {
      text += std::string(kTextIndent, ' ');
      text += line;
      text += '\n';
    }
    text += '\n';
  }
  void Entries(const std::vector<Entry>& entries) override {
    for (const Entry& entry : entries) {
      const std::string names = entry.value.empty() ? entry.names : entry.names + ' ' + entry.value;
      text += Fill(names, kTextIndent) + Fill(entry.description, kOptionTextIndent) + '\n';
    }
  }
  void Commands(const std::vector<const CLI::App*>& commands) override {
    std::vector<Entry> entries;
    for (const CLI::App* command : commands) {
      entries.push_back({command->get_name(), {}, command->get_description()});
    }
    Entries(entries);
  }
};

// Text for roff: backslashes and hyphens escaped, so that options keep
// their ASCII minus when copied from the page, and everything beyond ASCII
// as a Unicode escape, which groff reads whatever the input encoding.
std::string RoffEscaped(std::string_view text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      escaped += byte == '\\' ? "\\e" : byte == '-' ? "\\-" : std::string(1, text[i]);
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char32_t code = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "\\[u%04X]", static_cast<unsigned>(code));
    escaped += hex;
    i += length;
  }
  return escaped;
}

// A line of text: one that starts with a dot or a quote would be a request.
std::string RoffLine(std::string_view text) {
  std::string line = RoffEscaped(text);
  if (!line.empty() && (line.front() == '.' || line.front() == '\'')) {
    line.insert(0, "\\&");
  }
  return line + '\n';
}

std::string RoffArgument(std::string_view text) {
  std::string argument = RoffEscaped(text);
  for (std::size_t quote = 0; (quote = argument.find('"', quote)) != std::string::npos;) {
    argument.replace(quote, 1, "\\(dq");
  }
  return '"' + argument + '"';
}

// The page in roff with the man macros; each command's own page becomes a
// subsection of COMMANDS.
class RoffWriter final : public PageWriter {
 public:
  explicit RoffWriter(std::function<ManPage(const CLI::App*)> pageOf)
      : pageOf_(std::move(pageOf)) {}

  std::string text;

  void Heading(std::string_view title) override {
    text += ".SH " + RoffArgument(title) + '\n';
    headed_ = true;
  }
  void Prose(std::string_view prose) override {
    // A heading starts a paragraph of its own.
    bool paragraph = !headed_;
    headed_ = false;
    bool verbatim = false;
    const auto endVerbatim = [&] {
      if (verbatim) {
        text += ".fi\n";
        verbatim = false;
      }
    };
    for (const std::string_view line : Split(prose, '\n')) {
      if (line.empty()) {
        endVerbatim();
        paragraph = true;
        continue;
      }
      if (paragraph) {
        text += ".PP\n";
        paragraph = false;
      }
      if (line.front() == ' ' && !verbatim) {
        text += ".nf\n";
        verbatim = true;
      } else if (line.front() != ' ') {
        endVerbatim();
      }
      text += RoffLine(line);
    }
    endVerbatim();
  }
  void Lines(std::string_view lines) override {
    if (lines.empty()) {
      return;
    }
    headed_ = false;
    text += ".nf\n";
    for (const std::string_view line : Split(lines, '\n')) {
      text += RoffLine(line);
    }
    text += ".fi\n";
  }
  void Entries(const std::vector<Entry>& entries) override {
    headed_ = false;
    for (const Entry& entry : entries) {
      text += ".TP\n\\fB" + RoffEscaped(entry.names) + "\\fR";
      if (!entry.value.empty()) {
        text += " \\fI" + RoffEscaped(entry.value) + "\\fR";
      }
      text += '\n' + RoffLine(entry.description);
    }
  }
  void Commands(const std::vector<const CLI::App*>& commands) override {
    for (const CLI::App* command : commands) {
      const ManPage page = pageOf_(command);
      text +=
          ".SS " + RoffArgument(command->get_name() + " - " + command->get_description()) + '\n';
      headed_ = true;
      Lines(page.synopsis);
      Prose(page.description);
      Labelled("Arguments:", OptionEntries(command, true));
      Labelled("Options:", OptionEntries(command, false));
      if (!page.examples.empty()) {
        text += ".PP\n.B Examples:\n";
        Prose(page.examples);
      }
    }
  }

 private:
  void Labelled(std::string_view label, const std::vector<Entry>& entries) {
    if (!entries.empty()) {
      text += ".PP\n.B " + RoffArgument(label) + '\n';
      Entries(entries);
    }
  }

  std::function<ManPage(const CLI::App*)> pageOf_;
  bool headed_ = false;
};

}  // namespace

ManPageFormatter::ManPageFormatter(std::string exitStatus, std::function<std::string()> files)
    : exitStatus_(std::move(exitStatus)), files_(std::move(files)) {}

void ManPageFormatter::Describe(const CLI::App* app, ManPage page) {
  pages_[app] = std::move(page);
}

ManPage ManPageFormatter::PageOf(const CLI::App* app) const {
  const auto found = pages_.find(app);
  return found != pages_.end() ? found->second : ManPage{};
}

std::string ManPageFormatter::make_help(const CLI::App* app, std::string name,
                                        CLI::AppFormatMode) const {
  TextWriter writer;
  const ManPage page = PageOf(app);
  const std::string files = files_();
  Compose(writer, app, name, {page, exitStatus_, files, {}});
  return writer.text;
}

std::string ManPageFormatter::Manual(const CLI::App* app, const std::string& files,
                                     const std::string& seeAlso) const {
  RoffWriter writer([this](const CLI::App* command) { return PageOf(command); });
  const ManPage page = PageOf(app);
  Compose(writer, app, app->get_name(), {page, exitStatus_, files, seeAlso});
  return writer.text;
}

}  // namespace timerctl
