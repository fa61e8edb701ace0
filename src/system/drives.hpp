#pragma once
#include <array>
#include <string>

#include "system/callSite.hpp"
#include "system/text.hpp"

// The DOS drives A: to Z:, each a host directory, with a current directory per drive and one
// current drive. Paths take an optional "X:", "\" and "/" both separate, "." and ".." work, and
// ".." at a root stays there, so no path leaves its drive's host directory. Names match the host's
// without regard to case.
struct DriveTable {
  std::array<std::string, 26> hostRoot;          // host directory of each drive; empty: not mapped
  std::array<std::string, 26> currentDirectory;  // below the root, as host names: "" or "TELIX/SUB"
  int currentDrive = 2;                          // 0 is A:
};

DriveTable& driveTable();

// Maps the drives from TARNWICK_DRIVE_<L> (drive C: is the start directory when none is set) and
// makes the drive that holds the start directory current, with the start directory as its current
// directory. A start directory on no drive is a start-up failure.
void startDrives();

// The host path of a file name: its directory must exist (error 76 otherwise, also for an
// unmapped drive); the name is matched without regard to case, and a name that does not exist yet
// is given in upper case.
std::string hostFileName(const Text& dosName);

// The host directory of the current directory of the current drive.
std::string currentHostDirectory();

// Makes `path` the current directory of its drive; the current drive stays. Error 75 when access
// is refused, 76 for any other refusal (an empty path included).
void changeDirectory(const Text& path, CallSite site = CallSite::current());
