// The host's side of the schedule file: files opened for reading under a shared lock, and files
// replaced as a whole through a locked temporary file beside them.

#include "system/hostFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "system/dosNames.hpp"
#include "system/fileTrust.hpp"
#include "system/hostError.hpp"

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
