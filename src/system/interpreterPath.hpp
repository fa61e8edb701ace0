#pragma once
#include <string>

#include "base/text.hpp"

// The host directory that holds the command interpreter program: the timer's own directory when
// the interpreter lies beside it (a build tree), else the directory it was installed to. Drive Z:
// stands for it unless TARNWICK_DRIVE_Z says otherwise.
std::string interpreterHostDirectory();

// The interpreter program's file name.
inline constexpr const char* interpreterFileName = TARNWICK_INTERPRETER_NAME;

// The first environment string that begins with "COMSPEC=", or null when there is none.
const char* firstComspec(char** environment);

// The DOS path of the command interpreter: the value of the first environment string that begins
// with "COMSPEC=" (exactly so, in capitals), unchanged; "\COMMAND.COM" when there is none.
Text interpreterPath(char** environment);
// The same of the program's own environment.
Text interpreterPath();

// The COMSPEC that names the project's own interpreter on drive Z:.
Text ownInterpreterPath();
