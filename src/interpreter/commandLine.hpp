#pragma once
#include "system/text.hpp"

// What a command line asks of the interpreter.
enum class CommandKind {
  nothing,          // a blank line
  changeDirectory,  // cd or chdir; `argument` is the path, empty to show the current directory
  selectDrive,      // a bare "X:"; `argument` is the letter
  leave,            // exit
  hostCommand,      // anything else, for the host's shell
};

struct ParsedCommand {
  CommandKind kind = CommandKind::nothing;
  Text argument;
};

// Reads a command line as DOS's interpreter does: the command word ends at a blank or at one of
// "\/.;,=", so that "cd\" and "cd.." are cd with a path; names have no case.
ParsedCommand parseCommandLine(const Text& line);
