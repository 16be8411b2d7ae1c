// The bash completion script, from the command table: a command first, then
// its options, a file where an option or argument takes one, the ports
// this machine has for --port, and the words set-load and help take.
#include <algorithm>
#include <map>
#include <sstream>

#include "timerctl.h"

namespace timerctl {
namespace {

// Spelt with its dashes, as CommandTable() gives long names, because it is compared with
// option.name.
constexpr const char* kPortOption = "--port";

// The words an argument other than a file takes.
const std::map<std::string, std::string> kArgumentWords{
    {"K", "1 2 3 4"},
    {"STATE", "on off"},
};

// Puts the separator before each word once there is text, so "a" and "b" with "|" give "a|b", and
// an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words, const char* between = " ") {
  std::string text;
  for (const std::string& word : words) {
    text += (text.empty() ? "" : between) + word;
  }
  return text;
}

// Keeps first-seen order; an option that several commands share would otherwise repeat in the
// script's case patterns.
void AddOnce(std::vector<std::string>& words, const std::string& word) {
  if (std::find(words.begin(), words.end(), word) == words.end()) {
    words.push_back(word);
  }
}

}  // namespace

// Goes through the table twice: first to collect the option names that take a value, which the
// script needs before it knows the command, then to write one case branch per command. Both
// collected lists need at least one name, since an empty one would leave an empty alternative in a
// bash case pattern.
std::string BashCompletion() {
  const std::vector<CommandEntry> table = CommandTable();
  std::vector<std::string> commands;
  std::vector<std::string> fileOptions;
  std::vector<std::string> valueOptions;
  for (const CommandEntry& command : table) {
    commands.push_back(command.name);
    for (const OptionEntry& option : command.options) {
      // Written by itself at the head of the skip pattern and in its own $prev branch, so it must
      // stay out of both lists.
      if (option.name == kPortOption) {
        continue;
      }
      // An option with an empty value is a plain flag and joins neither list; the script then does
      // not skip the word after it.
      if (option.value == "FILE") {
        AddOnce(fileOptions, option.name);
      } else if (!option.value.empty()) {
        AddOnce(valueOptions, option.name);
      }
    }
  }
  std::ostringstream script;
  // The script's loop reads the words before the cursor: an option with a value skips that value,
  // the first bare word is the command and later ones are counted. With "timerctl CMD --port 2 x"
  // before the cursor, command is CMD and arguments is 1. For ports, ttyS0 counts as 1, and sort
  // -nu merges it with com1.
  script << "# bash completion for timerctl, made by its build from the command table.\n"
            "_timerctl_files() {\n"
            "  if declare -F _filedir >/dev/null; then\n"
            "    _filedir\n"
            "  else\n"
            "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
            "  fi\n"
            "}\n"
            "\n"
            "# COM1-COM4, which every machine may have, and each port whose name\n"
            "# exists: COMn is /dev/comn, else /dev/ttyS(n-1).\n"
            "_timerctl_ports() {\n"
            "  local dev=${_TIMERCTL_DEV:-/dev} name ports='1 2 3 4'\n"
            "  for name in \"$dev\"/com[0-9]* \"$dev\"/ttyS[0-9]*; do\n"
            "    [[ -e $name ]] || continue\n"
            "    case ${name##*/} in\n"
            "      com*) [[ ${name##*/com} =~ ^[1-9][0-9]*$ ]] && ports+=\" ${name##*/com}\" ;;\n"
            "      ttyS*) [[ ${name##*/ttyS} =~ ^(0|[1-9][0-9]*)$ ]] &&\n"
            "        ports+=\" $((${name##*/ttyS} + 1))\" ;;\n"
            "    esac\n"
            "  done\n"
            "  ports=$(printf '%s\\n' $ports | sort -nu)\n"
            "  mapfile -t COMPREPLY < <(compgen -W \"$ports\" -- \"$cur\")\n"
            "}\n"
            "\n"
            "_timerctl() {\n"
            "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
            "  local command='' arguments=0 i\n"
            "  COMPREPLY=()\n"
            "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
            "    case ${COMP_WORDS[i]} in\n"
            "      "
         << kPortOption << "|" << Joined(valueOptions, "|") << "|" << Joined(fileOptions, "|")
         << ")\n"
            "        ((i++)) ;;\n"
            "      -*) ;;\n"
            "      *)\n"
            "        if [[ -z $command ]]; then command=${COMP_WORDS[i]}; else ((arguments++)); fi "
            ";;\n"
            "    esac\n"
            "  done\n"
            "  if [[ -z $command ]]; then\n"
            "    mapfile -t COMPREPLY < <(compgen -W '"
         << Joined(commands)
         << " help --help --version' -- \"$cur\")\n"
            "    return\n"
            "  fi\n"
            "  case $prev in\n";
  // An option takes the same value in every command that has it.
  script << "    " << kPortOption << ") _timerctl_ports; return ;;\n"
         << "    " << Joined(fileOptions, "|") << ") _timerctl_files; return ;;\n"
         << "    " << Joined(valueOptions, "|") << ") return ;;\n";
  script << "  esac\n"
            "  case $command in\n";
  // This part of the script is reached only when $prev takes no value, as the branches above
  // return.
  for (const CommandEntry& command : table) {
    std::vector<std::string> options;
    // Here the port option is included too, since the list is what a word starting with a dash
    // completes to.
    for (const OptionEntry& option : command.options) {
      options.push_back(option.name);
    }
    script << "    " << command.name << ")\n"
           << "      if [[ $cur == -* ]]; then\n"
           << "        mapfile -t COMPREPLY < <(compgen -W '" << Joined(options)
           << "' -- \"$cur\")\n"
           << "        return\n"
           << "      fi\n"
           << "      case $arguments in\n";
    // The index matches the script's count of arguments already given: 0 completes the first one.
    // Past the last, no branch matches and COMPREPLY stays empty.
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
      const std::string& argument = command.arguments[i];
      script << "        " << i << ") ";
      if (argument == "FILE") {
        script << "_timerctl_files ;;\n";
      } else if (const auto words = kArgumentWords.find(argument); words != kArgumentWords.end()) {
        script << "mapfile -t COMPREPLY < <(compgen -W '" << words->second << "' -- \"$cur\") ;;\n";
      } else {
        // An argument of another kind gets an empty branch, so nothing is suggested.
        script << ";;\n";
      }
    }
    script << "      esac ;;\n";
  }
  // CommandTable() does not list help, so its branch is written by hand; it completes one command
  // name and then nothing.
  script << "    help)\n"
            "      ((arguments == 0)) && mapfile -t COMPREPLY < <(compgen -W '"
         << Joined(commands)
         << "' -- \"$cur\") ;;\n"
            "  esac\n"
            "}\n"
            "complete -F _timerctl timerctl\n";
  return script.str();
}

}  // namespace timerctl
