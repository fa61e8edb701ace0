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
// is given in upper case. A symbolic link gives the file it leads to, when that lies on the drive
// (error 76 otherwise). A dangling link is a missing file: it gives the name where the file would
// be, through the link, or the link's own when the directory there does not exist. Failures are
// thrown as RuntimeErrors for the calling service to raise.
std::string hostFileName(const Text& dosName);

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

// The host directory that holds the command interpreter program: the timer's own directory when
// the interpreter lies beside it (a build tree), else the directory it was installed to. Drive Z:
// stands for it unless TARNWICK_DRIVE_Z says otherwise.
std::string interpreterHostDirectory();

// The interpreter program's file name.
inline constexpr const char* interpreterFileName = TARNWICK_INTERPRETER_NAME;

// A DOS path taken apart: the drive it names (0 is A:), or the current drive when it names none;
// whether it starts at the drive's root; and its names in order, "." and ".." among them. The
// names are still code page 437 bytes.
struct DosPath {
  int drive = -1;         // -1: no "X:" at the start; 26: a colon behind no letter
  bool fromRoot = false;  // begins with "\" or "/" (after the drive)
  std::vector<Text> names;
  bool valid = true;  // false: a name holds a control character or a colon, or "X:" is no letter
};

// Splits a DOS path. DOS reads a path up to its first NUL, so the rest is ignored. Empty names
// (doubled or trailing separators) are left out.
DosPath splitDosPath(const Text& path);

// The code page 437 form of a host name, as DOS shows it: a character without a code page 437
// code, and a control character, becomes "?".
Text dosNameOf(const std::string& hostName);

// The host name in capitals: the letters whose capital has a code page 437 code, as DOS would
// store the name.
std::string upperCaseName(const std::string& hostName);

// Whether two host names are the same but for the case of their letters.
bool sameNameIgnoringCase(const std::string& left, const std::string& right);

// The host path of `relative` below `root`; an empty `relative` gives the root.
std::string joinHostPath(const std::string& root, const std::string& relative);

// Whether `path` is `root` or lies below it (both absolute and canonical).
bool isInsideRoot(const std::string& path, const std::string& root);
