// The range of drive letters, A: to Z:, at both its ends, and a drive whose folder is the host's
// root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/drivesFixture.hpp"
#include "support/scopedVariable.hpp"
#include "system/driveHandOver.hpp"

namespace {

class DriveLetterRange : public ScratchDrives {};

}  // namespace

TEST_F(DriveLetterRange, TheFirstAndTheLastDriveHoldFilesAndDirectories) {
  // Drives are indexed by letter minus 'A', so these two are entries 0 and 25 of the table.
  mapDrive('A', "a");
  mapDrive('Z', "z");
  makeFolder("a/WORK");
  makeFolder("z/Sub");
  writeFileBytes(host("a/FILE.TXT"), "a");
  writeFileBytes(host("z/Sub/TOOL.EXE"), "z");
  EXPECT_EQ(hostFileName("A:\\file.txt"), host("a/FILE.TXT"));
  // Existing entries keep their host spelling: sub finds Sub, where a new name would come out in
  // capitals.
  EXPECT_EQ(hostFileName("z:\\sub\\tool.exe"), host("z/Sub/TOOL.EXE"));

  // Without a backslash after the colon, the name is taken from A:'s own current directory, here
  // still its root.
  changeDriveDirectory("a:work");
  changeDriveDirectory("Z:\\SUB");
  EXPECT_EQ(drives().currentDirectory[0], "WORK");
  EXPECT_EQ(drives().currentDirectory[25], "Sub");
  EXPECT_EQ(drives().currentDrive, 2) << "another drive's directory leaves the current drive";
  EXPECT_EQ(dosCurrentDirectory(0), "A:\\WORK");
  // The table holds the host's spelling, Sub, while the DOS form is in capitals.
  EXPECT_EQ(dosCurrentDirectory(25), "Z:\\SUB");
}

TEST(DriveAtTheHostsRoot, HoldsTheStartDirectoryBelowIt) {
  ScratchFolder folder;
  std::string start = std::filesystem::canonical(folder.path).string();
  std::optional<DriveTable> mapped;
  {
    // The variable has to be set only while mappedDrives reads it; the block's end puts the old
    // value back.
    ScopedVariable driveC("TARNWICK_DRIVE_C", "/");
    mapped = mappedDrives(start);
  }
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->hostRoot[2], "/");
  EXPECT_EQ(mapped->currentDrive, 2);
  // The root is itself the separator, so just one character goes: /tmp/x would leave tmp/x.
  EXPECT_EQ(mapped->currentDirectory[2], start.substr(1));
  // The interpreter can take such a table over.
  std::optional<DriveState> handedOver =
      decodeDriveState(encodeDriveState(DriveState{*mapped, "f00d"}));
  ASSERT_TRUE(handedOver);
  EXPECT_EQ(handedOver->table.currentDirectory[2], start.substr(1));
}
