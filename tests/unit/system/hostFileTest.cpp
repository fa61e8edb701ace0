/*
 * Checks the table that turns a host errno, together with the action that met it, into a runtime
 * error number. The action is part of the key because one errno can give different numbers.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "system/hostFile.hpp"

namespace {

TEST(HostErrors, HostFailuresMapOntoErrorNumbers) {
  struct MappingCase {
    int hostError;
    HostAction action;
    int error;
  };
  // ENOENT gives 53 when opening for reading but 76 when creating a file, and ENOSPC gives 67 on
  // creating but 61 on writing. A change to one action's mapping must therefore leave the other's
  // alone.
  const MappingCase cases[] = {
      {ENOENT, HostAction::openForReading, 53},      {ENOENT, HostAction::createFile, 76},
      {ENOTDIR, HostAction::openForReading, 76},     {EACCES, HostAction::openForReading, 75},
      {EACCES, HostAction::createFile, 75},          {EROFS, HostAction::createFile, 70},
      {EWOULDBLOCK, HostAction::openForReading, 70}, {EMFILE, HostAction::createFile, 67},
      {ENOSPC, HostAction::createFile, 67},          {ENOSPC, HostAction::writeData, 61},
      {EDQUOT, HostAction::writeData, 61},           {EIO, HostAction::readData, 57},
      {EIO, HostAction::changeDirectory, 57},        {ENOMEDIUM, HostAction::openForReading, 71},
      {EMEDIUMTYPE, HostAction::readData, 72},       {ENXIO, HostAction::openForReading, 68},
      {EACCES, HostAction::changeDirectory, 75},     {EPERM, HostAction::changeDirectory, 76},
      {ELOOP, HostAction::changeDirectory, 76},      {EMFILE, HostAction::changeDirectory, 76},
  };
  for (const MappingCase& c : cases) {
    // A scoped enum has no stream output, hence the cast.
    EXPECT_EQ(hostErrorCode(c.hostError, c.action), c.error)
        << c.hostError << " " << static_cast<int>(c.action);
  }
}

}  // namespace
