// Whose a file is, who may change it and which links lead to it: the checks that the schedule,
// its save, the drives' look-up of names and the record of runs make before they trust a file.

#include "system/fileTrust.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include "base/runtimeError.hpp"
#include "system/dosNames.hpp"

namespace {

// The names of a host path, in order; empty names (doubled or trailing slashes) left out.
std::deque<std::string> namesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The text of the symbolic link at `link`; none when it cannot be read.
std::optional<std::string> linkText(const std::string& link) {
  char target[PATH_MAX];
  ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

// The path at `at` with the names still to walk behind it, as the host will read it.
std::string withRest(std::string at, const std::deque<std::string>& rest) {
  for (const std::string& name : rest) at = joinHostPath(at, name);
  return at;
}

// The kernel's own limit of links followed in one look-up.
constexpr int mostLinksFollowed = 40;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Whether an account of the local account database other than `owner` has the group as its
// primary group; none when the database cannot be read.
std::optional<bool> primaryGroupOfAnother(const std::string& owner, gid_t group) {
  std::unique_ptr<std::FILE, FileCloser> database(std::fopen("/etc/passwd", "re"));
  if (!database) return std::nullopt;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  for (;;) {
    int failure = fgetpwent_r(database.get(), &entry, buffer, sizeof buffer, &found);
    if (failure == ENOENT) return false;  // the end of the database
    if (failure != 0) return std::nullopt;
    if (found->pw_gid == group && owner != found->pw_name) return true;
  }
}

}  // namespace

bool ownedByUserOrRoot(uid_t owner) { return owner == getuid() || owner == 0; }

LinkWalk walkOwnLinks(const std::string& hostName) {
  std::string at = "/";
  if (hostName.empty() || hostName.front() != '/') {
    char start[PATH_MAX];
    if (getcwd(start, sizeof start) == nullptr) return {hostName, {}, false};
    at = start;
  }
  std::deque<std::string> names = namesOf(hostName);
  int followed = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      at = hostFolderOf(at);  // `at` holds no link, so its parent is the one the host goes to
      continue;
    }
    std::string next = joinHostPath(at, name);
    struct stat status {};
    if (lstat(next.c_str(), &status) != 0) {
      // Missing, or not to be looked at: the host says what the rest is.
      return {withRest(next, names), {}, names.empty() && errno == ENOENT};
    }
    if (!S_ISLNK(status.st_mode)) {
      if (!names.empty() && !S_ISDIR(status.st_mode)) return {withRest(next, names), {}, false};
      at = std::move(next);
      continue;
    }
    if (!ownedByUserOrRoot(status.st_uid)) return {withRest(next, names), next, false};
    if (++followed > mostLinksFollowed) return {withRest(next, names), {}, false, true};
    std::optional<std::string> target = linkText(next);
    if (!target) return {withRest(next, names), {}, false};
    std::deque<std::string> targetNames = namesOf(*target);
    names.insert(names.begin(), targetNames.begin(), targetNames.end());
    if (!target->empty() && target->front() == '/') at = "/";
  }
  return {at, {}, true};
}

std::string followOwnLinks(const std::string& hostName) {
  LinkWalk walk = walkOwnLinks(hostName);
  if (!walk.refusedLink.empty()) throwError(pathFileAccessError);
  return walk.path;
}

int openOwnPlainFile(const std::string& hostName, int flags, mode_t mode, HostAction action) {
  std::string path = (flags & O_NOFOLLOW) != 0 ? hostName : followOwnLinks(hostName);
  // The links are followed already: one that has taken the name's place meanwhile is refused.
  int file = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (file < 0) {
    // A link at the name, or a FIFO or socket that nobody reads: no plain file.
    if (errno == ELOOP || errno == ENXIO) throwError(pathFileAccessError);
    throwHostError(action);
  }
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(file);
    throwError(pathFileAccessError);
  }
  return file;
}

bool isPrivateGroup(uid_t owner, gid_t group) {
  const passwd* account = getpwuid(owner);
  if (account == nullptr || account->pw_gid != group) return false;
  std::string name = account->pw_name;
  const struct group* entry = getgrgid(group);
  if (entry == nullptr) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (name != *member) return false;
  }
  // A user whose primary group it is may write what the group may, listed or not.
  std::optional<bool> shared = primaryGroupOfAnother(name, group);
  return shared.has_value() && !*shared;
}

bool writableByOthers(const struct stat& status) {
  if ((status.st_mode & S_IWOTH) != 0) return true;
  return (status.st_mode & S_IWGRP) != 0 && !isPrivateGroup(status.st_uid, status.st_gid);
}

bool folderWritableByOthers(const std::string& hostName) {
  struct stat folder {};
  if (stat(hostFolderOf(hostName).c_str(), &folder) != 0) throwHostError(HostAction::pathLookUp);
  // In a sticky folder only the file's owner (and the folder's) may remove or rename it.
  return (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

FileTrust trustOfFile(int file, const std::string& hostName) {
  struct stat status {};
  if (fstat(file, &status) != 0) throwHostError(HostAction::fileOpen);
  return trustOfStatus(status, hostName);
}

FileTrust trustOfStatus(const struct stat& status, const std::string& hostName) {
  if (!ownedByUserOrRoot(status.st_uid)) return FileTrust::otherOwner;
  if (writableByOthers(status)) return FileTrust::writableByOthers;
  if (folderWritableByOthers(hostName)) return FileTrust::folderWritableByOthers;
  return FileTrust::trusted;
}

std::string trustRefusalText(FileTrust trust, const std::string& hostName) {
  const std::string refusal = hostName + ": ";
  switch (trust) {
    case FileTrust::otherOwner:
      return refusal +
             "owned by another user; not running its command (replace it with a file "
             "of your own)";
    case FileTrust::writableByOthers:
      return refusal + "writable by other users; not running its command (chmod go-w)";
    case FileTrust::folderWritableByOthers:
      return refusal +
             "its folder is writable by other users; not running its command (chmod o-w " +
             hostFolderOf(hostName) + ", or chmod +t)";
    case FileTrust::trusted: break;
  }
  return hostName;
}

std::string linkRefusalText(const std::string& link) {
  return link +
         ": a link of another user; not running its command (remove it, or use a file of "
         "your own)";
}
