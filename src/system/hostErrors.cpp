#include "system/hostErrors.hpp"

#include <cerrno>

#include "system/runtimeError.hpp"

namespace {

// Failures that the drive itself reports, whatever was asked of it.
std::uint16_t deviceErrorCode(int hostError) {
  switch (hostError) {
    case EROFS: return permissionDenied;  // write-protected
    case ENOMEDIUM: return diskNotReady;
    case EMEDIUMTYPE: return diskMediaError;
    case ENXIO:
    case ENODEV: return deviceUnavailable;
    case EIO: return deviceIoError;
    default: return 0;
  }
}

}  // namespace

std::uint16_t hostErrorCode(int hostError, HostAction action) {
  if (std::uint16_t device = deviceErrorCode(hostError)) return device;
  switch (hostError) {
    case EWOULDBLOCK:  // a lock that another program holds
    case ETXTBSY:
    case EBUSY: return permissionDenied;
    case EMFILE:
    case ENFILE:
      // No descriptor left; a directory change reports only refused access or a missing path.
      if (action != HostAction::changeDirectory) return tooManyFiles;
      break;
    case ENOSPC:
    case EDQUOT:
      // Creating: no room for the new entry. Writing: the disk is full.
      if (action == HostAction::createFile) return tooManyFiles;
      if (action == HostAction::writeData) return diskFull;
      break;
    case EFBIG:
      if (action == HostAction::writeData) return diskFull;
      break;
    default: break;
  }
  switch (action) {
    case HostAction::openForReading:
      if (hostError == ENOTDIR || hostError == ENAMETOOLONG) return pathNotFound;
      if (hostError == EACCES || hostError == EPERM || hostError == EISDIR) return pathFileAccessError;
      return fileNotFound;
    case HostAction::createFile:
      if (hostError == ENOENT || hostError == ENOTDIR || hostError == ENAMETOOLONG) return pathNotFound;
      return pathFileAccessError;
    case HostAction::changeDirectory:
    case HostAction::findPath:
      // Only missing search permission is a refused access; everything else is a path not found.
      return hostError == EACCES ? pathFileAccessError : pathNotFound;
    case HostAction::readData:
    case HostAction::writeData: return deviceIoError;
  }
  return deviceIoError;
}

void throwHostError(HostAction action) { throwError(hostErrorCode(errno, action)); }
