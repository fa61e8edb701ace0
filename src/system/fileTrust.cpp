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
#include <memory>
#include <optional>

#include "base/runtimeError.hpp"
#include "system/dosNames.hpp"

namespace {

bool ownedByUserOrRoot(uid_t owner) { return owner == getuid() || owner == 0; }

// Where the symbolic link at `link` leads, relative to its folder when it is not absolute; none
// (with errno set) when it cannot be read.
std::optional<std::string> linkTarget(const std::string& link) {
  char target[PATH_MAX];
  ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length < 0) return std::nullopt;
  if (static_cast<std::size_t>(length) >= sizeof target) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  std::string text(target, static_cast<std::size_t>(length));
  if (!text.empty() && text.front() == '/') return text;
  std::string folder = hostFolderOf(link);
  return folder == "/" ? "/" + text : folder + "/" + text;
}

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

std::string followOwnLinks(const std::string& hostName) {
  std::string at = hostName;
  for (int followed = 0; followed <= mostLinksFollowed; ++followed) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return at;
    if (!ownedByUserOrRoot(status.st_uid)) throwError(pathFileAccessError);
    std::optional<std::string> target = linkTarget(at);
    if (!target) throwHostError(HostAction::pathLookUp);
    at = *target;
  }
  return at;  // links that go round: what the caller does with the last one reports them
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

FileTrust trustOfFile(int file, const std::string& hostName) {
  struct stat status {};
  if (fstat(file, &status) != 0) throwHostError(HostAction::fileOpen);
  if (!ownedByUserOrRoot(status.st_uid)) return FileTrust::otherOwner;
  bool sharedGroupWrites =
      (status.st_mode & S_IWGRP) != 0 && !isPrivateGroup(status.st_uid, status.st_gid);
  if ((status.st_mode & S_IWOTH) != 0 || sharedGroupWrites) return FileTrust::writableByOthers;
  struct stat folder {};
  if (stat(hostFolderOf(hostName).c_str(), &folder) != 0) throwHostError(HostAction::pathLookUp);
  // In a sticky folder only the file's owner (and the folder's) may remove or rename it.
  if ((folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) == 0)
    return FileTrust::folderWritableByOthers;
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
