// The DOS drives A: to Z: and the only code that writes their table: each drive a host directory
// with a current directory below it, one current drive, mapped at start from the drive variables.
// DOS paths become host paths here, matched without regard to case, with symbolic links followed
// only while they stay on their drive.

#include "system/drives.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/cp437.hpp"
#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "system/dosNames.hpp"
#include "system/fileTrust.hpp"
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

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

std::optional<std::string> findOtherCase(const std::string& directory, const std::string& name,
                                         HostAction action) {
  std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
  if (!listing) {
    if (errno == EACCES) return std::nullopt;
    throwHostError(action);
  }
  std::optional<std::string> best;
  errno = 0;
  while (dirent* entry = readdir(listing.get())) {
    std::string candidate = entry->d_name;
    if (sameNameIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  if (errno != 0) throwHostError(action);
  return best;
}

// The host name of the entry of `directory` that is `name` without regard to case: the entry of
// the name in capitals, as DOS would have made it, when there is one, else that of the name as
// given, else the first in byte order that differs from it only in case. None when there is no
// such entry, or when the directory may be searched but not listed and neither exact name is
// there. Other failures raise the action's error.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     HostAction action) {
  // The capitals first: beside the user's TARNWICK.CFG, another user's tarnwick.cfg is not read.
  for (const std::string& exact : {upperCaseName(name), name}) {
    struct stat status {};
    if (lstat(joinHostPath(directory, exact).c_str(), &status) == 0) return exact;
    if (errno != ENOENT) throwHostError(action);
  }
  return findOtherCase(directory, name, action);
}

// Whether the host path, with its symbolic links followed, still lies on the drive of that root.
// Links that lead off the drive are refused rather than followed, so that no path leaves it.
bool staysOnDrive(const std::string& hostPath, const std::string& root) {
  char resolved[PATH_MAX];
  if (realpath(hostPath.c_str(), resolved) == nullptr) return false;
  return isInsideRoot(resolved, root);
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
      if (!staysOnDrive(candidate, root)) throwError(pathNotFound);
      if (stat(candidate.c_str(), &status) != 0) throwHostError(action);
    }
    if (!S_ISDIR(status.st_mode)) throwError(pathNotFound);
    here.push_back(*found);
  }
  return here;
}

// Where a dangling symbolic link leads: its target with the links of the target's directories
// followed, and a target that is a dangling link in turn followed to its own. Whether the
// directory that would hold the file exists; none when the links cannot be read or go round.
struct LinkTarget {
  std::string path;
  bool directoryExists = false;
};

constexpr int mostLinksFollowed = 40;

std::optional<LinkTarget> danglingLinkTarget(const std::string& link) {
  std::filesystem::path at = link;
  for (int followed = 0; followed < mostLinksFollowed; ++followed) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(at, error);
    if (!error) target = std::filesystem::weakly_canonical(at.parent_path() / target, error);
    if (error) return std::nullopt;
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      bool directoryExists =
          stat(target.parent_path().c_str(), &status) == 0 && S_ISDIR(status.st_mode);
      return LinkTarget{target.string(), directoryExists};
    }
    at = target;
  }
  return std::nullopt;
}

// The host name of a file that a symbolic link names. A link that leads to a file on the drive
// gives that file; a dangling one is a missing file, to be created where it leads (or in the
// link's place when the directory there does not exist), so that a save leaves a file that the
// next read finds. A link that leads off the drive, or goes round, is refused (error 76).
std::string linkedFileName(const std::string& link, const std::string& root) {
  char resolved[PATH_MAX];
  if (realpath(link.c_str(), resolved) != nullptr) {
    if (!isInsideRoot(resolved, root)) throwError(pathNotFound);
    return resolved;
  }
  std::optional<LinkTarget> target = errno == ENOENT ? danglingLinkTarget(link) : std::nullopt;
  if (!target || !isInsideRoot(target->path, root)) throwError(pathNotFound);
  return target->directoryExists ? target->path : link;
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

std::string configuredRoot(int drive, const std::string& startDirectory) {
  std::string value = driveVariableValue(drive);
  if (!value.empty()) return value;
  if (drive == 'C' - 'A') return startDirectory;
  if (drive == 'Z' - 'A') return interpreterHostDirectory();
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

std::string hostFileName(const Text& dosName) {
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
  if (namesDirectory) return directory;

  std::string hostName = hostTextOf(fileName);
  std::optional<std::string> found = findEntry(directory, hostName, HostAction::pathLookUp);
  if (!found) return joinHostPath(directory, upperCaseName(hostName));
  std::string existing = joinHostPath(directory, *found);
  struct stat status {};
  if (lstat(existing.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    followOwnLinks(existing);  // another user's link is refused (75), not followed
    return linkedFileName(existing, root);
  }
  return existing;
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
