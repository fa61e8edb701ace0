// The DOS drives A: to Z: and the only code that writes their table: each drive a host directory
// with a current directory below it, one current drive, mapped at start from the drive variables.
// DOS paths become host paths here, matched without regard to case (the user's and root's entries
// before another user's), with symbolic links followed only while they stay on their drive and
// are the user's or root's.

#include "system/drives.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/cp437.hpp"
#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "system/dosNames.hpp"
#include "system/fileTrust.hpp"
#include "system/folderListing.hpp"
#include "system/hostError.hpp"
#include "system/interpreterPath.hpp"

namespace {

DriveTable table;

// The directory names of a current directory as the drive table keeps it ("TELIX/SUB").
std::vector<std::string> splitRelative(const std::string& relative) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) names.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string joinRelative(const std::vector<std::string>& names) {
  std::string relative;
  for (const std::string& name : names) {
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  return relative;
}

// Looking names up on the host.

// How an entry that matches a name without regard to case ranks among the others that match: the
// user's and root's before another user's (by the entry's own owner, a link's included), then
// the name in capitals, as DOS would have made it, then the lowest in byte order.
struct EntryRank {
  bool anotherUsers = true;  // owned by neither the user nor root
  bool notCapitals = true;   // not the name in capitals
  std::string name;
  auto operator<=>(const EntryRank&) const = default;
};

// The rank of the entry of that name; none when it does not exist.
std::optional<EntryRank> rankOfEntry(const std::string& directory, const std::string& name,
                                     const std::string& capitals, HostAction action) {
  struct stat status {};
  if (lstat(joinHostPath(directory, name).c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throwHostError(action);
  }
  return EntryRank{!ownedByUserOrRoot(status.st_uid), name != capitals, name};
}

void keepBetter(std::optional<EntryRank>& best, std::optional<EntryRank> candidate) {
  if (candidate && (!best || *candidate < *best)) best = std::move(candidate);
}

// The host name of the entry of `directory` that is `name` without regard to case, the first by
// EntryRank, so that another user's entry never wins over the user's own and the choice never
// depends on the folder's order. None when there is no such entry; in a folder that may be
// searched but not listed, only the name in capitals and the name as given are tried. Other
// failures raise the action's error.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     HostAction action) {
  std::string capitals = upperCaseName(name);
  std::optional<EntryRank> best = rankOfEntry(directory, capitals, capitals, action);
  if (best && !best->anotherUsers) return capitals;  // nothing ranks above it
  std::vector<std::string> names;
  if (int failure = listFolder(directory, names)) {
    errno = failure;
    if (failure != EACCES) throwHostError(action);
    if (name != capitals) keepBetter(best, rankOfEntry(directory, name, capitals, action));
    return best ? std::optional(best->name) : std::nullopt;
  }
  for (const std::string& candidate : names) {
    if (candidate != capitals && sameNameIgnoringCase(candidate, name))
      keepBetter(best, rankOfEntry(directory, candidate, capitals, action));
  }
  return best ? std::optional(best->name) : std::nullopt;
}

// Where a symbolic link on a drive leads, its links and those on its way followed only when they
// are the user's or root's (another user's is refused, 75). None when its text leads through a
// folder that does not exist, or through something that is no folder: what the host finds there
// is missing. Links that lead off the drive, or go round, are refused (76), so that no path
// leaves its drive.
std::optional<std::string> linkOnDrive(const std::string& link, const std::string& root) {
  LinkWalk walk = walkOwnLinks(link);
  if (!walk.refusedLink.empty()) throwError(pathFileAccessError);
  if (walk.goesRound || !isInsideRoot(walk.path, root)) throwError(pathNotFound);
  if (!walk.complete) return std::nullopt;
  return walk.path;
}

// The host names of the directories that `names` lead to, from `start` (host names below the
// drive's root): "." stays, ".." goes up but never above the root, every other name must be a
// directory on the drive (error 76 otherwise, or the action's error for a host failure).
std::vector<std::string> walkDirectories(const std::string& root, std::vector<std::string> start,
                                         const std::vector<Text>& names, HostAction action) {
  std::vector<std::string> here = std::move(start);
  for (const Text& name : names) {
    if (name == ".") continue;
    if (name == "..") {
      if (!here.empty()) here.pop_back();
      continue;
    }
    std::string directory = joinHostPath(root, joinRelative(here));
    std::optional<std::string> found = findEntry(directory, hostTextOf(name), action);
    if (!found) throwError(pathNotFound);
    std::string candidate = joinHostPath(directory, *found);
    struct stat status {};
    if (lstat(candidate.c_str(), &status) != 0) throwHostError(action);
    if (S_ISLNK(status.st_mode)) {
      std::optional<std::string> target = linkOnDrive(candidate, root);
      if (!target) throwError(pathNotFound);
      if (stat(target->c_str(), &status) != 0) throwHostError(action);
    }
    if (!S_ISDIR(status.st_mode)) throwError(pathNotFound);
    here.push_back(*found);
  }
  return here;
}

// The host name of a file that a symbolic link names: the file it leads to on the drive, or, for
// a dangling link, the missing file where it leads, so that a save leaves a file that the next
// read finds; in the link's own place when its text leads through a folder that does not exist.
std::string linkedFileName(const std::string& link, const std::string& root) {
  return linkOnDrive(link, root).value_or(link);
}

// The drive table.

// The absolute, canonical form of an existing host directory; empty when there is none.
std::string canonicalDirectory(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat status {};
  if (path.empty() || realpath(path.c_str(), resolved) == nullptr) return {};
  if (stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  return resolved;
}

std::string driveVariable(int drive) {
  return std::string("TARNWICK_DRIVE_") + static_cast<char>('A' + drive);
}

// The value of a drive's variable; empty when it is unset or empty.
std::string driveVariableValue(int drive) {
  const char* value = std::getenv(driveVariable(drive).c_str());
  return value != nullptr ? value : "";
}

// The canonical host root of a drive; empty when it is not mapped. Drive C: without a variable is
// the start directory, which the caller has resolved already: once is enough.
std::string configuredRoot(int drive, const std::string& canonicalStart) {
  std::string value = driveVariableValue(drive);
  if (!value.empty()) return canonicalDirectory(value);
  if (drive == 'C' - 'A') return canonicalStart;
  if (drive == 'Z' - 'A') return canonicalDirectory(interpreterHostDirectory());
  return {};
}

std::string relativeBelow(const std::string& path, const std::string& root) {
  if (path.size() <= root.size()) return {};
  return path.substr(root == "/" ? 1 : root.size() + 1);
}

// A drive variable that is set names a directory; anything else is a start-up failure that names
// the variable, the path and the cause.
void checkDriveVariables() {
  for (int drive = 0; drive < 26; ++drive) {
    std::string value = driveVariableValue(drive);
    if (value.empty()) continue;
    struct stat status {};
    int failure = stat(value.c_str(), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (failure != 0) startUpFailure(driveSetting(drive) + ": " + std::strerror(failure));
  }
}

// The entry that a file name finds, with the root of its drive.
struct FoundEntry {
  std::string path;
  std::string root;
};

FoundEntry foundEntry(const Text& dosName) {
  DosPath path = splitDosPath(dosName);
  int drive = path.drive < 0 ? table.currentDrive : path.drive;
  if (!path.valid || drive < 0 || drive >= 26 || table.hostRoot[drive].empty())
    throwError(pathNotFound);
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
  std::string directory = joinHostPath(
      root, joinRelative(walkDirectories(root, start, path.names, HostAction::pathLookUp)));
  if (namesDirectory) return {directory, root};

  std::string hostName = hostTextOf(fileName);
  std::optional<std::string> found = findEntry(directory, hostName, HostAction::pathLookUp);
  if (!found) return {joinHostPath(directory, upperCaseName(hostName)), root};
  return {joinHostPath(directory, *found), root};
}

}  // namespace

const DriveTable& drives() { return table; }

void setDrives(const DriveTable& newTable) { table = newTable; }

std::string driveSetting(int drive) {
  std::string value = driveVariableValue(drive);
  return value.empty() ? value : driveVariable(drive) + "=" + value;
}

std::optional<DriveTable> mappedDrives(const std::string& startDirectory) {
  DriveTable mapped;
  std::string start = canonicalDirectory(startDirectory);
  int holder = -1;
  for (int drive = 0; drive < 26; ++drive) {
    std::string root = configuredRoot(drive, start);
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
  checkDriveVariables();
  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr) {
    startUpFailure(std::string("the start directory: ") + std::strerror(errno));
  }
  std::optional<DriveTable> mapped = mappedDrives(start);
  if (!mapped) {
    std::string drive = driveSetting(2);
    startUpFailure(std::string(start) + ": the start directory lies on no drive" +
                   (drive.empty() ? "" : " (" + drive + ")"));
  }
  table = *mapped;
}

std::string currentHostDirectory() {
  return joinHostPath(table.hostRoot[table.currentDrive],
                      table.currentDirectory[table.currentDrive]);
}

std::string existingHostDirectory() {
  const std::string& root = table.hostRoot[table.currentDrive];
  std::vector<std::string> names = splitRelative(table.currentDirectory[table.currentDrive]);
  for (; !names.empty(); names.pop_back()) {
    std::string directory = joinHostPath(root, joinRelative(names));
    struct stat status {};
    if (stat(directory.c_str(), &status) == 0 ? S_ISDIR(status.st_mode)
                                              : errno != ENOENT && errno != ENOTDIR) {
      return directory;  // there, or failing for another reason, which the start reports
    }
  }
  return root;
}

int driveOfPath(const Text& path) {
  DosPath split = splitDosPath(path);
  if (split.drive >= 26) return -1;
  return split.drive < 0 ? table.currentDrive : split.drive;
}

std::string hostEntryName(const Text& dosName) { return foundEntry(dosName).path; }

std::string hostFileName(const Text& dosName) {
  FoundEntry found = foundEntry(dosName);
  struct stat status {};
  if (lstat(found.path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    return linkedFileName(found.path, found.root);
  return found.path;
}

void changeDriveDirectory(const Text& path) {
  DosPath split = splitDosPath(path);
  // An empty path is refused, as DOS refuses it; "X:" alone keeps that drive where it is.
  if (split.drive < 0 && !split.fromRoot && split.names.empty()) throwError(pathNotFound);
  int drive = split.drive < 0 ? table.currentDrive : split.drive;
  if (!split.valid || drive >= 26 || table.hostRoot[drive].empty()) throwError(pathNotFound);

  const std::string& root = table.hostRoot[drive];
  std::vector<std::string> start;
  if (!split.fromRoot) start = splitRelative(table.currentDirectory[drive]);
  std::string target =
      joinRelative(walkDirectories(root, start, split.names, HostAction::directoryChange));
  // The directory must be one that the host would let this program enter.
  if (faccessat(AT_FDCWD, joinHostPath(root, target).c_str(), X_OK, AT_EACCESS) != 0) {
    throwHostError(HostAction::directoryChange);
  }
  table.currentDirectory[drive] = target;
}

void changeDirectory(const Text& path, CallSite site) {
  serviceCall(site, [&] { changeDriveDirectory(path); });
}

void selectDrive(int drive) { table.currentDrive = drive; }

Text dosCurrentDirectory(int drive) {
  Text shown = Text(1, static_cast<char>('A' + drive)) + ":\\";
  std::vector<std::string> names = splitRelative(table.currentDirectory[drive]);
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) shown += '\\';
    shown += dosNameOf(upperCaseName(names[index]));
  }
  return shown;
}
