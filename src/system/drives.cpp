#include "system/drives.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "system/dosPath.hpp"
#include "system/hostLookup.hpp"
#include "system/interpreterLocation.hpp"
#include "system/programEnd.hpp"
#include "system/runtimeError.hpp"

namespace {

DriveTable table;

// The absolute, canonical form of an existing host directory; empty when there is none.
std::string canonicalDirectory(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat status {};
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return {};
  if (stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  return resolved;
}

std::string configuredRoot(int drive, const std::string& startDirectory) {
  std::string variable = std::string("TARNWICK_DRIVE_") + static_cast<char>('A' + drive);
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return value;
  if (drive == 'C' - 'A') return startDirectory;
  if (drive == 'Z' - 'A') return interpreterHostDirectory();
  return {};
}

std::string relativeBelow(const std::string& path, const std::string& root) {
  if (path.size() <= root.size()) return {};
  return path.substr(root == "/" ? 1 : root.size() + 1);
}

}  // namespace

DriveTable& driveTable() { return table; }

std::optional<DriveTable> mappedDrives(const std::string& startDirectory) {
  DriveTable mapped;
  std::string start = canonicalDirectory(startDirectory);
  int holder = -1;
  for (int drive = 0; drive < 26; ++drive) {
    std::string root = canonicalDirectory(configuredRoot(drive, startDirectory));
    mapped.hostRoot[drive] = root;
    bool holds = !root.empty() && !start.empty() && isInsideRoot(start, root);
    if (holds && (holder < 0 || root.size() > mapped.hostRoot[holder].size())) holder = drive;
  }
  if (holder < 0) return std::nullopt;
  mapped.currentDrive = holder;
  mapped.currentDirectory[holder] = relativeBelow(start, mapped.hostRoot[holder]);
  return mapped;
}

void startDrives() {
  char start[PATH_MAX];
  std::optional<DriveTable> mapped;
  if (getcwd(start, sizeof start) != nullptr) mapped = mappedDrives(start);
  if (!mapped) startUpFailure(startDirectoryOnNoDrive);
  table = *mapped;
}

std::string currentHostDirectory() {
  return joinHostPath(table.hostRoot[table.currentDrive], table.currentDirectory[table.currentDrive]);
}

int driveOfPath(const Text& path) {
  DosPath split = splitDosPath(path);
  if (split.drive >= 26) return -1;
  return split.drive < 0 ? table.currentDrive : split.drive;
}

std::string hostFileName(const Text& dosName) {
  DosPath path = splitDosPath(dosName);
  int drive = path.drive < 0 ? table.currentDrive : path.drive;
  if (!path.valid || drive < 0 || drive >= 26 || table.hostRoot[drive].empty()) throwError(pathNotFound);
  const std::string& root = table.hostRoot[drive];
  std::vector<std::string> start;
  if (!path.fromRoot) start = splitRelative(table.currentDirectory[drive]);

  // A name that ends in "." or "..", or in no name at all, names a directory.
  bool namesDirectory = path.names.empty() || path.names.back() == "." || path.names.back() == "..";
  Text fileName;
  if (!namesDirectory) {
    fileName = path.names.back();
    path.names.pop_back();
  }
  std::string directory =
      joinHostPath(root, joinRelative(walkDirectories(root, start, path.names, HostAction::findPath)));
  if (namesDirectory) return directory;

  std::string hostName = hostNameOf(fileName);
  std::optional<std::string> found = findEntry(directory, hostName, HostAction::findPath);
  if (!found) return joinHostPath(directory, upperCaseName(hostName));
  std::string existing = joinHostPath(directory, *found);
  struct stat status {};
  if (lstat(existing.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(existing.c_str(), resolved) == nullptr || !isInsideRoot(resolved, root)) {
      throwError(pathNotFound);
    }
    return resolved;
  }
  return existing;
}

Text dosCurrentDirectory(int drive) {
  Text shown = Text(1, static_cast<char>('A' + drive)) + ":\\";
  std::vector<std::string> names = splitRelative(table.currentDirectory[drive]);
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) shown += '\\';
    shown += dosNameOf(upperCaseName(names[index]));
  }
  return shown;
}
