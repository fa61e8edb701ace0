/*
 * Changes directories on three scratch drives and checks the error code together with the drive
 * table that drives() gives. Each drive keeps its own current directory, stored relative to its
 * root in the host's spelling, and a path changes only the drive it names; the current drive
 * stays. Index 0 is A, 2 is C and 3 is D.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/drivesFixture.hpp"
#include "support/raisedError.hpp"
#include "system/drives.hpp"

namespace {

class DirectoryChange : public ScratchDrives {
 protected:
  void SetUp() override {
    ScratchDrives::SetUp();
    makeFolder("c/TELIX/Sub");
    makeFolder("elsewhere");
    mapDrive('A', "a");
    mapDrive('D', "d");
    makeFolder("d/WORK/deep");
    writeFileBytes(host("c/TELIX/tarnwick.cfg"), "x");
    // The target exists and is a folder, so only its place outside drive C's root can make the
    // change to it fail.
    std::filesystem::create_directory_symlink(host("elsewhere"), host("c/outside"));
    placeDirectory(2, "TELIX");
    placeDirectory(3, "WORK");
  }
};

struct ChangeCase {
  Text path;
  int error;
  std::string directoryOfC;
  std::string directoryOfD;
};

TEST_F(DirectoryChange, ChangesTheDirectoryOfTheDriveThePathNames) {
  const ChangeCase cases[] = {
      {"sub", 0, "TELIX/Sub", "WORK"},
      {"C:\\telix\\SUB\\", 0, "TELIX/Sub", "WORK"},
      {"/", 0, "", "WORK"},
      {"..\\..\\..", 0, "", "WORK"},
      {"c:", 0, "TELIX", "WORK"},
      {"d:deep", 0, "TELIX", "WORK/deep"},  // another drive: its own directory changes
      {"D:\\", 0, "TELIX", ""},
      {"", 76, "TELIX", "WORK"},  // refused, and nothing changes
      {Text("\0sub", 4), 76, "TELIX", "WORK"},
      {"missing", 76, "TELIX", "WORK"},
      {"sub\\missing", 76, "TELIX", "WORK"},
      {"tarnwick.cfg", 76, "TELIX", "WORK"},
      {"e:\\", 76, "TELIX", "WORK"},
      {"\\outside", 76, "TELIX", "WORK"},
  };
  for (const ChangeCase& c : cases) {
    // Earlier rows move these directories, so each row starts again from TELIX and WORK.
    placeDirectory(2, "TELIX");
    placeDirectory(3, "WORK");
    EXPECT_EQ(errorRaisedBy([&] { changeDirectory(c.path); }), c.error) << c.path;
    EXPECT_EQ(drives().currentDirectory[2], c.directoryOfC) << c.path;
    EXPECT_EQ(drives().currentDirectory[3], c.directoryOfD) << c.path;
    EXPECT_EQ(drives().currentDrive, 2) << c.path;
  }
}

TEST_F(DirectoryChange, APathOnAnotherDriveLeavesTheCurrentDriveAlone) {
  makeCurrentDrive(0);
  placeDirectory(0, "");
  EXPECT_EQ(errorRaisedBy([] { changeDirectory("C:\\telix\\sub"); }), 0);
  EXPECT_EQ(drives().currentDrive, 0);
  EXPECT_EQ(drives().currentDirectory[0], "");
  EXPECT_EQ(currentHostDirectory(), host("a"));
  EXPECT_EQ(dosCurrentDirectory(2), "C:\\TELIX\\SUB");
  EXPECT_EQ(dosCurrentDirectory(0), "A:\\");
}

TEST_F(DirectoryChange, TheFailurePlaceIsTheCall) {
  int line = 0;
  auto raised = raisedBy([&] {
    // The call must stay on the very next line, or the expected number is wrong.
    line = __LINE__ + 1;
    changeDirectory("missing");
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->code, 76);
  EXPECT_EQ(raised->place.offset, line);
}

TEST_F(DirectoryChange, RefusedSearchPermissionIs75) {
  chmod(base.c_str(), 0755);
  makeFolder("c/locked/inner");
  // Mode 0600 lacks the search bit, so neither the folder nor what lies in it can be entered. Root
  // would pass regardless, hence the unprivileged child.
  chmod(host("c/locked").c_str(), 0600);
  for (const char* path : {"\\locked", "\\locked\\inner"}) {
    int code = inUnprivilegedChild([&] { return errorRaisedBy([&] { changeDirectory(path); }); });
    EXPECT_EQ(code, 75) << path;
  }
  // The counter-check: the same kind of child does reach an open folder, so the 75 above comes
  // from the lock and not from the folders on the way.
  int code =
      inUnprivilegedChild([&] { return errorRaisedBy([&] { changeDirectory("\\telix"); }); });
  EXPECT_EQ(code, 0);
}

}  // namespace
