/*
 * Carries out the directory and drive commands on the shared drive table and hands the text back
 * for the caller to print. Both commands check that the drive is mapped before they use it.
 */
#include "interpreter/driveCommands.hpp"

#include "interpreter/hostText.hpp"
#include "system/drives.hpp"
#include "system/runtimeError.hpp"

namespace {

constexpr const char* lineEnd = "\r\n";

// The range test has to come first, as the number then indexes hostRoot.
bool isMapped(int drive) { return drive >= 0 && drive < 26 && !driveTable().hostRoot[drive].empty(); }

DriveCommandResult failure(const char* message) { return {false, {}, std::string(message) + lineEnd}; }

// The current directory of a drive, in the terminal's characters.
std::string shownDirectory(int drive) { return hostTextOf(dosCurrentDirectory(drive)); }

}  // namespace

DriveCommandResult changeDirectoryCommand(const Text& path) {
  int drive = driveOfPath(path);
  if (!isMapped(drive)) return failure("Invalid drive specification");
  // "C:" shows the directory, but "C:\" has three characters and goes on to the change.
  bool namesOnlyDrive = path.size() == 2 && path[1] == ':';
  if (path.empty() || namesOnlyDrive) return {true, shownDirectory(drive) + lineEnd, {}};
  try {
    // A RuntimeError ends here as a failed result; other exceptions pass through to the caller.
    changeDriveDirectory(path);
  } catch (const RuntimeError&) {
    return failure("Invalid directory");
  }
  return {};
}

DriveCommandResult selectDriveCommand(char letter) {
  int drive = driveOfPath(Text(1, letter) + ":");
  if (!isMapped(drive)) return failure("Invalid drive specification");
  driveTable().currentDrive = drive;
  return {};
}

std::string currentDirectoryShown() { return shownDirectory(driveTable().currentDrive); }
