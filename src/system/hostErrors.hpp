#pragma once
#include <cstdint>

// What the program asked of the host when it failed; the same host failure means a different
// error for an open, a write or a directory change.
enum class HostAction {
  openForReading,
  createFile,  // a new file or the replacement of an old one
  changeDirectory,
  findPath,  // looking up the directories on the way to a name
  readData,
  writeData,
};

// The error number of a host failure (an errno value) during the action.
std::uint16_t hostErrorCode(int hostError, HostAction action);

// Raises the error of the host failure in `errno`.
[[noreturn]] void throwHostError(HostAction action);
