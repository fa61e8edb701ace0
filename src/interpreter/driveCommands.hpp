#pragma once
#include "system/text.hpp"

// The interpreter's commands on the drives, as DOS's perform them. Each gives what it prints
// (a line with its line end, or nothing) and tells whether it succeeded.
struct DriveCommandResult {
  bool succeeded = true;
  Text output;  // for standard output
  Text error;   // for standard error
};

// cd / chdir: with an empty path, or a bare "X:", shows that drive's current directory
// ("C:\TELIX"); otherwise makes the path the current directory of its drive.
DriveCommandResult changeDirectoryCommand(const Text& path);

// A bare "X:": makes the drive the current one.
DriveCommandResult selectDriveCommand(char letter);

// "C:\TELIX" for the current directory of a drive (0 is A:), as DOS shows it: in capitals.
Text currentDirectoryText(int drive);
