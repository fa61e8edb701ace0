#pragma once
#include <string>

// The host directory that holds the command interpreter program: the timer's own directory when
// the interpreter lies beside it (a build tree), else the directory it was installed to. Drive Z:
// stands for it unless TARNWICK_DRIVE_Z says otherwise.
std::string interpreterHostDirectory();

// The interpreter program's file name.
inline constexpr const char* interpreterFileName = TARNWICK_INTERPRETER_NAME;
