/*
 * Resolves names against host directories without regard to case, while keeping the walk below a
 * drive's root. For each name walkDirectories asks findEntry, which tries the exact spelling
 * before findOtherCase scans the listing; a symbolic link must then pass staysOnDrive before it is
 * followed. No state is kept between calls, and failures leave as thrown errors.
 */
#include "system/hostLookup.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "system/dosPath.hpp"
#include "system/runtimeError.hpp"

namespace {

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
  // readdir gives null both at the end and on a failure; errno, cleared first, tells them apart.
  errno = 0;
  while (dirent* entry = readdir(listing.get())) {
    std::string candidate = entry->d_name;
    // Keeping the smallest name makes the choice independent of the listing's order: of "Readme"
    // and "README", "README" wins.
    if (sameNameIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  if (errno != 0) throwHostError(action);
  return best;
}

}  // namespace

std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     HostAction action) {
  struct stat status {};
  // lstat does not follow links, so a dangling link still counts as an entry.
  if (lstat(joinHostPath(directory, name).c_str(), &status) == 0) return name;
  if (errno != ENOENT) throwHostError(action);
  return findOtherCase(directory, name, action);
}

bool staysOnDrive(const std::string& hostPath, const std::string& root) {
  char resolved[PATH_MAX];
  // realpath needs an existing target, so a dangling link counts as off the drive.
  if (realpath(hostPath.c_str(), resolved) == nullptr) return false;
  return isInsideRoot(resolved, root);
}

std::vector<std::string> walkDirectories(const std::string& root, std::vector<std::string> start,
                                         const std::vector<Text>& names, HostAction action) {
  std::vector<std::string> here = std::move(start);
  for (const Text& name : names) {
    if (name == ".") continue;
    if (name == "..") {
      // Drops the last name walked, even if it was a link, rather than asking the host for the
      // target's parent.
      if (!here.empty()) here.pop_back();
      continue;
    }
    std::string directory = joinHostPath(root, joinRelative(here));
    std::optional<std::string> found = findEntry(directory, hostNameOf(name), action);
    if (!found) throwError(pathNotFound);
    std::string candidate = joinHostPath(directory, *found);
    struct stat status {};
    if (lstat(candidate.c_str(), &status) != 0) throwHostError(action);
    if (S_ISLNK(status.st_mode)) {
      if (!staysOnDrive(candidate, root)) throwError(pathNotFound);
      if (stat(candidate.c_str(), &status) != 0) throwHostError(action);
    }
    if (!S_ISDIR(status.st_mode)) throwError(pathNotFound);
    // Keeps the host's spelling, which the next lookup needs on a case-sensitive file system.
    here.push_back(*found);
  }
  return here;
}

std::vector<std::string> splitRelative(const std::string& relative) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    // Empty pieces are skipped: "A//B/" gives "A" and "B".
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
