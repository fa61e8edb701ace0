#pragma once
#include <string>

#include "system/text.hpp"

// The interpreter's commands on the drives, as DOS's perform them. Each gives what it prints
// (a line with its line end, or nothing) and tells whether it succeeded.
struct DriveCommandResult {
  bool succeeded = true;
  std::string output;  // for standard output
  std::string error;   // for standard error
};

// cd / chdir: with an empty path, or a bare "X:", shows that drive's current directory
// ("C:\TELIX"); otherwise makes the path the current directory of its drive.
DriveCommandResult changeDirectoryCommand(const Text& path);

// A bare "X:": makes the drive the current one.
DriveCommandResult selectDriveCommand(char letter);

// The current directory of the current drive as the prompt shows it: "C:\TELIX".
std::string currentDirectoryShown();
