// The host's side of the schedule file: files opened for reading under a shared lock, files
// replaced as a whole through a locked temporary file beside them, and the trust in a file that
// holds a command: whose it is, who may change it, which links lead to it.

#include "system/hostFile.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "system/dosNames.hpp"

namespace {

// Closes a descriptor when it goes out of scope, unless it was released first: a failure between
// an open and the hand-over of its descriptor leaves nothing open.
struct DescriptorGuard {
  explicit DescriptorGuard(int descriptor) : fd(descriptor) {}
  ~DescriptorGuard() { closeHostFile(fd); }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  // The descriptor, now the caller's to close.
  int release() { return std::exchange(fd, -1); }
  int fd;
};

FileIdentity identityOfStatus(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino, true};
}

FileIdentity identityOfFile(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) return {};
  return identityOfStatus(status);
}

std::string temporaryNameOf(const std::string& target) {
  std::size_t slash = target.rfind('/');
  return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".tarnwick-new";
}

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

// Takes the lock without waiting; a lock that another program holds is error 70.
void lockFile(int file, int kind) {
  while (flock(file, kind | LOCK_NB) != 0) {
    if (errno != EINTR) throwHostError(HostAction::fileCreation);
  }
}

mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Locks the old file against readers and writers of other programs.
int lockOldFile(const std::string& target, const struct stat& status) {
  int file = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0 && errno == EACCES)
    file = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) throwHostError(HostAction::fileCreation);
  DescriptorGuard guard(file);
  lockFile(file, LOCK_EX);
  // Another program replaced it between the look and the lock: it holds the file.
  if (identityOfFile(file) != identityOfStatus(status)) throwError(permissionDenied);
  return guard.release();
}

// Opens and locks the temporary file; once locked and still under its name, it is ours.
int lockTemporaryFile(const std::string& temporary) {
  // No link is followed and no FIFO waited on: whatever another user planted here is refused.
  int file =
      openOwnPlainFile(temporary, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600, HostAction::fileCreation);
  DescriptorGuard guard(file);
  lockFile(file, LOCK_EX);
  struct stat named {};
  if (lstat(temporary.c_str(), &named) != 0 || identityOfStatus(named) != identityOfFile(file)) {
    throwError(permissionDenied);
  }
  // A file of that name that this program did not leave (another owner, or a second name of
  // some other file) is not written to.
  if (named.st_uid != geteuid() || named.st_nlink != 1) throwError(pathFileAccessError);
  if (ftruncate(file, 0) != 0) throwHostError(HostAction::dataWrite);
  return guard.release();
}

// Removes the temporary file and lets go of both locks; the old file stays as it was.
void abandonReplacement(Replacement& replacement) {
  if (replacement.file >= 0) unlink(replacement.temporary.c_str());
  closeHostFile(replacement.file);
  closeHostFile(replacement.oldFile);
}

}  // namespace

FileIdentity identityOf(const std::string& hostName) {
  struct stat status {};
  if (stat(hostName.c_str(), &status) != 0) return {};
  return identityOfStatus(status);
}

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
  DescriptorGuard guard(file);
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) throwError(pathFileAccessError);
  return guard.release();
}

bool isPrivateGroup(uid_t user, gid_t group) {
  const passwd* account = getpwuid(user);
  if (account == nullptr) return false;
  std::string name = account->pw_name;
  const struct group* entry = getgrgid(group);
  if (entry == nullptr || name != entry->gr_name) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (name != *member) return false;
  }
  return true;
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

int openFileForReading(const std::string& hostName, bool lock) {
  DescriptorGuard guard(openOwnPlainFile(hostName, O_RDONLY, 0, HostAction::fileOpen));
  if (lock) lockFile(guard.fd, LOCK_SH);
  return guard.release();
}

Replacement beginReplacement(const std::string& hostName) {
  Replacement replacement{hostName, temporaryNameOf(hostName)};
  struct stat old {};
  bool exists = stat(hostName.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) throwHostError(HostAction::fileCreation);
  DescriptorGuard oldFile(-1);
  if (exists) {
    if (!S_ISREG(old.st_mode)) throwError(pathFileAccessError);
    // Read-only by its mode bits: refused even where the host would let this program write.
    if ((old.st_mode & 0222) == 0) throwError(pathFileAccessError);
    if (faccessat(AT_FDCWD, hostName.c_str(), W_OK, AT_EACCESS) != 0)
      throwHostError(HostAction::fileCreation);
    oldFile.fd = lockOldFile(hostName, old);
  }
  replacement.file = lockTemporaryFile(replacement.temporary);
  replacement.oldFile = oldFile.release();
  if (exists && fchown(replacement.file, old.st_uid, old.st_gid) != 0) {
    // Only a privileged program may give the file away; it then stays this program's own.
  }
  mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~currentUmask());
  // Never a file that the next load refuses: no write bit for others, nor for a shared group
  // (the group of a setgid folder, say).
  struct stat made {};
  mode &= ~S_IWOTH;
  if (fstat(replacement.file, &made) != 0 || !isPrivateGroup(made.st_uid, made.st_gid))
    mode &= ~S_IWGRP;
  if (fchmod(replacement.file, mode) != 0) {
    // A file system without modes keeps its own.
  }
  return replacement;
}

void writeReplacement(Replacement& replacement, const char* bytes, std::size_t size) {
  if (int failure = writeAll(replacement.file, std::string_view(bytes, size))) {
    abandonReplacement(replacement);
    throwError(hostErrorCode(failure, HostAction::dataWrite));
  }
}

void completeReplacement(Replacement& replacement) {
  if (fsync(replacement.file) != 0) {
    int failure = errno;
    abandonReplacement(replacement);
    throwError(hostErrorCode(failure, HostAction::dataWrite));
  }
  // The rename makes the name anew: a folder that refuses it (sticky, with another user's file
  // at the name) refuses access, as a refused creation does.
  if (rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
    int failure = errno;
    abandonReplacement(replacement);
    throwError(hostErrorCode(failure, HostAction::fileCreation));
  }
  // The rename is made durable by syncing the directory that holds it.
  int directory =
      open(hostFolderOf(replacement.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int failure = 0;
  if (directory >= 0) {
    if (fsync(directory) != 0 && errno == EIO) failure = EIO;
    close(directory);
  }
  closeHostFile(replacement.file);
  closeHostFile(replacement.oldFile);
  if (failure != 0) throwError(hostErrorCode(failure, HostAction::dataWrite));
}

void closeHostFile(int& file) {
  if (file >= 0) close(file);
  file = -1;
}
