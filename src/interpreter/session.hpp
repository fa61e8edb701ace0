#pragma once
#include <string>

#include "system/text.hpp"

// Performs one command line: the drive commands here, anything else through the host's shell.
// `dosLine` is the line as DOS text, `hostLine` the same for the shell. False when the line asks
// the interpreter to end.
bool performCommandLine(const Text& dosLine, const std::string& hostLine, int& exitCode);

// The "/C" form: performs the one command line and gives the exit code. A command for the shell
// is the last thing the interpreter does: the drive table is handed back and the interpreter
// becomes the shell.
int performOneCommand(const Text& dosLine);

// Without a command: a prompt with the current directory ("C:\TELIX>"), a command line read, and
// again, until exit or the end of the input.
int interactiveSession();
