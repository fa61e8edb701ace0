// The command interpreter's reading of a command line: which lines are its own drive commands (cd,
// chdir, a bare "X:", exit) in DOS's forms, and which go to the host's shell as they stand; and how
// a line reaches that shell, or what is said when it cannot.

#include "system/interpreterCommand.hpp"

#include <cstring>
#include <string_view>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Text trimmed(const Text& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// A line that the shell would take apart into several commands, redirections or substitutions.
bool holdsShellOperator(const Text& line) {
  return line.find_first_of(";|&<>`") != Text::npos || line.find("$(") != Text::npos;
}

// What may follow "cd" or "chdir" in the same word: nothing, or the path of DOS's forms without
// a blank, a root ("\", "\dir") or the parent ("..", "..\dir").
bool isDosDirectoryWord(std::string_view rest) {
  return rest.empty() || rest.front() == '\\' || rest == ".." || rest.starts_with("..\\");
}

}  // namespace

InterpreterCommand interpreterCommandOf(const Text& line) {
  Text command = trimmed(line);
  if (command.empty()) return {};
  if (holdsShellOperator(command)) return {CommandKind::hostCommand, line};
  if (command.size() == 2 && isLetter(command[0]) && command[1] == ':') {
    return {CommandKind::selectDrive, upperCase(command.substr(0, 1))};
  }
  std::size_t wordEnd = 0;
  while (wordEnd < command.size() && !isBlank(command[wordEnd])) ++wordEnd;
  Text word = upperCase(command.substr(0, wordEnd));
  if (word == "EXIT") return {CommandKind::leave, {}};
  for (std::string_view name : {std::string_view("CD"), std::string_view("CHDIR")}) {
    if (word.starts_with(name) && isDosDirectoryWord(std::string_view(word).substr(name.size()))) {
      return {CommandKind::changeDirectory, trimmed(command.substr(name.size()))};
    }
  }
  return {CommandKind::hostCommand, line};
}

std::vector<std::string> hostShellArguments(const std::string& hostLine) {
  return {"sh", "-c", hostLine};
}

ShellRefusal invalidDirectoryRefusal() {
  return {std::string("Invalid directory") + lineEndBytes, 1};
}

ShellRefusal cannotRunShellRefusal(int error) {
  return {std::string("Cannot run ") + hostShellPath + ": " + std::strerror(error) + lineEndBytes,
          127};
}
