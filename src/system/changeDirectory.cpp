#include <fcntl.h>
#include <unistd.h>

#include "system/dosPath.hpp"
#include "system/drives.hpp"
#include "system/errorTrap.hpp"
#include "system/hostLookup.hpp"

void changeDriveDirectory(const Text& path) {
  DosPath split = splitDosPath(path);
  // An empty path is refused, as DOS refuses it; "X:" alone keeps that drive where it is.
  if (split.drive < 0 && !split.fromRoot && split.names.empty()) throwError(pathNotFound);
  DriveTable& drives = driveTable();
  int drive = split.drive < 0 ? drives.currentDrive : split.drive;
  if (!split.valid || drive >= 26 || drives.hostRoot[drive].empty()) throwError(pathNotFound);

  const std::string& root = drives.hostRoot[drive];
  std::vector<std::string> start;
  if (!split.fromRoot) start = splitRelative(drives.currentDirectory[drive]);
  std::string target = joinRelative(walkDirectories(root, start, split.names, HostAction::changeDirectory));
  // The directory must be one that the host would let this program enter.
  if (faccessat(AT_FDCWD, joinHostPath(root, target).c_str(), X_OK, AT_EACCESS) != 0) {
    throwHostError(HostAction::changeDirectory);
  }
  drives.currentDirectory[drive] = target;
}

void changeDirectory(const Text& path, CallSite site) {
  serviceCall(site, [&] { changeDriveDirectory(path); });
}
