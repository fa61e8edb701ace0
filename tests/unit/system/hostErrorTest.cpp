#include <gtest/gtest.h>

#include <cerrno>

#include "system/hostError.hpp"

namespace {

// A refused open must not read as a missing file (53 runs the setup dialog), a file on the way to
// a name is a path not found, and a write past the largest file that the disk allows fills it.
TEST(HostErrors, HostFailuresMapOntoErrorNumbers) {
  struct MappingCase {
    int hostError;
    HostAction action;
    int error;
  };
  const MappingCase cases[] = {
      {ENOENT, HostAction::fileOpen, 53},        {ENOENT, HostAction::fileCreation, 76},
      {ENOTDIR, HostAction::fileOpen, 76},       {EACCES, HostAction::fileOpen, 75},
      {EACCES, HostAction::fileCreation, 75},    {EROFS, HostAction::fileCreation, 70},
      {EWOULDBLOCK, HostAction::fileOpen, 70},   {EMFILE, HostAction::fileCreation, 67},
      {ENOSPC, HostAction::fileCreation, 67},    {ENOSPC, HostAction::dataWrite, 61},
      {EDQUOT, HostAction::dataWrite, 61},       {EIO, HostAction::dataRead, 57},
      {EIO, HostAction::directoryChange, 57},    {ENOMEDIUM, HostAction::fileOpen, 71},
      {EMEDIUMTYPE, HostAction::dataRead, 72},   {ENXIO, HostAction::fileOpen, 68},
      {EACCES, HostAction::directoryChange, 75}, {EPERM, HostAction::directoryChange, 76},
      {ELOOP, HostAction::directoryChange, 76},  {EMFILE, HostAction::directoryChange, 76},
      {EPERM, HostAction::fileOpen, 75},         {EISDIR, HostAction::fileOpen, 75},
      {ENAMETOOLONG, HostAction::fileOpen, 76},  {ENOTDIR, HostAction::fileCreation, 76},
      {EPERM, HostAction::fileCreation, 75},     {ENAMETOOLONG, HostAction::fileCreation, 76},
      {ENOTDIR, HostAction::pathLookUp, 76},     {EFBIG, HostAction::dataWrite, 61},
      {ETXTBSY, HostAction::fileCreation, 70},   {ENFILE, HostAction::fileOpen, 67},
      {EMFILE, HostAction::pathLookUp, 67},      {EDQUOT, HostAction::fileCreation, 67},
      {ENODEV, HostAction::dataRead, 68},
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(hostErrorCode(c.hostError, c.action), c.error)
        << c.hostError << " " << static_cast<int>(c.action);
  }
}

}  // namespace
