// The translation of a host failure into the error that the program raises for the action that
// it asked of the host.

#include "system/hostError.hpp"

#include <cerrno>

#include "base/runtimeError.hpp"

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
      if (action != HostAction::directoryChange) return tooManyFiles;
      break;
    case ENOSPC:
    case EDQUOT:
      // Creating: no room for the new entry. Writing: the disk is full.
      if (action == HostAction::fileCreation) return tooManyFiles;
      if (action == HostAction::dataWrite) return diskFull;
      break;
    case EFBIG:
      if (action == HostAction::dataWrite) return diskFull;
      break;
    default: break;
  }
  switch (action) {
    case HostAction::fileOpen:
      if (hostError == ENOTDIR || hostError == ENAMETOOLONG) return pathNotFound;
      if (hostError == EACCES || hostError == EPERM || hostError == EISDIR)
        return pathFileAccessError;
      return fileNotFound;
    case HostAction::fileCreation:
      if (hostError == ENOENT || hostError == ENOTDIR || hostError == ENAMETOOLONG)
        return pathNotFound;
      return pathFileAccessError;
    case HostAction::directoryChange:
    case HostAction::pathLookUp:
      // Only missing search permission is a refused access; everything else is a path not found.
      return hostError == EACCES ? pathFileAccessError : pathNotFound;
    case HostAction::dataRead:
    case HostAction::dataWrite: return deviceIoError;
  }
  return deviceIoError;
}

void throwHostError(HostAction action) { throwError(hostErrorCode(errno, action)); }
