#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/runtimeError.hpp"
#include "base/text.hpp"

// The DOS drives A: to Z:, each a host directory, with a current directory per drive and one
// current drive. Paths take an optional "X:", "\" and "/" both separate, "." and ".." work, and
// ".." at a root stays there, so no path leaves its drive's host directory. Names match the host's
// without regard to case.
struct DriveTable {
  std::array<std::string, 26> hostRoot;          // host directory of each drive; empty: not mapped
  std::array<std::string, 26> currentDirectory;  // below the root, as host names: "" or "TELIX/SUB"
  int currentDrive = 2;                          // 0 is A:
};

// The drive table as it stands, for reading; only this file pair changes it.
const DriveTable& drives();

// The whole table at once: as the program maps its drives at start, and as the command
// interpreter takes over the table that the timer hands it (and the timer what comes back).
void setDrives(const DriveTable& table);

// Maps the drives from TARNWICK_DRIVE_<L> (drive C: is the start directory when none is set) and
// makes the drive that holds the start directory current, with the start directory as its current
// directory. A start directory on no drive is a start-up failure.
void startDrives();

// "TARNWICK_DRIVE_<L>=<value>" for a drive whose variable is set (and not empty); else empty. For
// the texts of start-up failures.
std::string driveSetting(int drive);

// The drive table of a start in the host directory `startDirectory`, with the drives mapped as
// startDrives maps them (drive Z: is the interpreter's directory unless TARNWICK_DRIVE_Z is set).
// Roots that do not exist leave their drive unmapped. None when the start directory lies on no
// drive; of nested roots, the deepest that holds it is the current drive.
std::optional<DriveTable> mappedDrives(const std::string& startDirectory);

// The host path of a file name: its directory must exist (error 76 otherwise, also for an
// unmapped drive); the name is matched without regard to case, and a name that does not exist yet
// is given in upper case. Of several entries that match, one of the user's or root's comes before
// another user's, then the name in capitals, then the lowest in byte order. A symbolic link gives
// the file it leads to, when that lies on the drive (error 76 otherwise) and every link on the way
// is the real user's or root's (error 75 otherwise); a folder link on the path likewise. A
// dangling link is a missing file: it gives the name where the file would be, through the link,
// or the link's own when its text leads through a folder that does not exist. Failures are thrown
// as RuntimeErrors for the calling service to raise.
std::string hostFileName(const Text& dosName);

// The host path of the entry that hostFileName finds for the name, or of the new name, with a link
// there not followed: to tell what stands at the name.
std::string hostEntryName(const Text& dosName);

// The host directory of the current directory of the current drive.
std::string currentHostDirectory();

// The same, or, when it does not exist any more (a command removed it), the nearest existing
// directory above it on the drive, at worst the drive's root.
std::string existingHostDirectory();

// Makes `path` the current directory of its drive; the current drive stays. Error 75 when access
// is refused, 76 for any other refusal (an empty path included).
void changeDirectory(const Text& path, CallSite site = CallSite::current());

// changeDirectory for callers with their own error handling (the command interpreter): the
// failure is thrown as a RuntimeError and does not reach the error trap.
void changeDriveDirectory(const Text& path);

// Makes a mapped drive the current one (the interpreter's "X:").
void selectDrive(int drive);

// The drive that a path names ("X:" at its start, -1 for a colon behind no letter), else the
// current drive.
int driveOfPath(const Text& path);

// The current directory of a mapped drive as DOS shows it, in capitals: "C:\" or "C:\TELIX\SUB".
Text dosCurrentDirectory(int drive);
