/*
 * Sorts a command line by trying the narrowest form first: nothing but blanks, then a bare drive,
 * then the built-in words, and last the host's shell. The helpers compare plain ASCII letters, so
 * the locale has no influence.
 */
#include "interpreter/commandLine.hpp"

#include <string_view>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsWord(char c) { return isBlank(c) || std::string_view("\\/.;,=").find(c) != std::string_view::npos; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }

Text trimmed(const Text& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

Text upperCase(Text text) {
  for (char& c : text) c = upper(c);
  return text;
}

}  // namespace

ParsedCommand parseCommandLine(const Text& line) {
  Text command = trimmed(line);
  if (command.empty()) return {};
  // Must come before the word split: a colon does not end a word, so "c:" would otherwise go to
  // the host's shell.
  if (command.size() == 2 && isLetter(command[0]) && command[1] == ':') {
    return {CommandKind::selectDrive, Text(1, upper(command[0]))};
  }
  std::size_t wordEnd = 0;
  while (wordEnd < command.size() && !endsWord(command[wordEnd])) ++wordEnd;
  Text word = upperCase(command.substr(0, wordEnd));
  // The character that ended the word stays in the rest: "cd.." splits at index 2 into CD and
  // "..".
  Text rest = trimmed(command.substr(wordEnd));
  if (word == "CD" || word == "CHDIR") return {CommandKind::changeDirectory, rest};
  if (word == "EXIT") return {CommandKind::leave, {}};
  return {CommandKind::hostCommand, line};
}
