#pragma once

// Help in the shape of a manual page: NAME, SYNOPSIS, DESCRIPTION, COMMANDS,
// ARGUMENTS, OPTIONS, EXIT STATUS, FILES, EXAMPLES. The options and
// arguments come from the parser, so the page cannot leave one out; the
// prose comes from the page given for each command. The same parts make the
// installed manual page, in roff, with every command in it.

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <string>

namespace timerctl {

struct ManPage {
  // One usage a line.
  std::string synopsis;
  // Paragraphs separated by blank lines. A line that starts with a blank is
  // shown as it stands; other lines are filled and wrapped.
  std::string description;
  std::string examples;
};

class ManPageFormatter : public CLI::FormatterBase {
 public:
  // `exitStatus` and `files` appear on every page; `files` is asked for only
  // when a page is shown.
  ManPageFormatter(std::string exitStatus, std::function<std::string()> files);

  void Describe(const CLI::App* app, ManPage page);

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

  // The whole tool as one roff manual page, from NAME on (the caller puts
  // the .TH line first): the page of `app`, each of its commands in a
  // subsection of COMMANDS, and `files` and `seeAlso` as their sections.
  std::string Manual(const CLI::App* app, const std::string& files,
                     const std::string& seeAlso) const;

 private:
  ManPage PageOf(const CLI::App* app) const;

  std::string exitStatus_;
  std::function<std::string()> files_;
  std::map<const CLI::App*, ManPage> pages_;
};

}  // namespace timerctl
