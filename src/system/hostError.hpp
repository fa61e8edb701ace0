#pragma once
#include <cstdint>

// The errors that host failures raise. The same host failure means a different error for an open,
// a write or a directory change, so the caller names what it asked of the host.

// What the program asked of the host when it failed.
enum class HostAction {
  fileOpen,      // an existing file opened for reading
  fileCreation,  // a new file or the replacement of an old one
  directoryChange,
  pathLookUp,  // looking up the directories on the way to a name
  dataRead,
  dataWrite,
};

// The error number of a host failure (an errno value) during the action.
std::uint16_t hostErrorCode(int hostError, HostAction action);

// Raises the error of the host failure in `errno`.
[[noreturn]] void throwHostError(HostAction action);
