#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/programEnd.hpp"
#include "base/runtimeError.hpp"
#include "support/drivesFixture.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "system/drives.hpp"

namespace {

class DrivePaths : public ScratchDrives {
 protected:
  void SetUp() override {
    ScratchDrives::SetUp();
    makeFolder("c/TELIX/Sub");
    makeFolder("c/Caf\xC3\xA9");
    makeFolder("elsewhere");
    mapDrive('D', "d");
    makeFolder("d/WORK");
    writeFileBytes(host("c/TELIX/Tarnwick.Cfg"), "x");
    writeFileBytes(host("c/real.cfg"), "x");
    writeFileBytes(host("secret.cfg"), "x");
    std::filesystem::create_directory_symlink(host("elsewhere"), host("c/outside"));
    std::filesystem::create_directory_symlink(host("c/TELIX"), host("c/inside"));
    std::filesystem::create_symlink(host("secret.cfg"), host("c/TELIX/away.cfg"));
    std::filesystem::create_symlink(host("c/real.cfg"), host("c/TELIX/near.cfg"));
    // Dangling links: to a missing file on the drive, through another one, to a missing folder,
    // off the drive, and round in a circle.
    std::filesystem::create_symlink("../New.cfg", host("c/TELIX/gone.cfg"));
    std::filesystem::create_symlink("gone.cfg", host("c/TELIX/chain.cfg"));
    std::filesystem::create_symlink("missing/x.cfg", host("c/TELIX/lost.cfg"));
    std::filesystem::create_symlink(host("elsewhere/x.cfg"), host("c/TELIX/far.cfg"));
    std::filesystem::create_symlink("round.cfg", host("c/TELIX/round.cfg"));
    // A link through a missing folder: the host finds nothing there, although the same text
    // taken apart by hand would lead to Tarnwick.Cfg.
    std::filesystem::create_symlink("missing/../Tarnwick.Cfg", host("c/TELIX/through.cfg"));
    // Forty dangling links in a row, as many as the host follows, and one more before them.
    for (int hop = 0; hop < 40; ++hop) {
      std::string next = hop == 39 ? "../Deep.cfg" : "hop" + std::to_string(hop + 1) + ".cfg";
      std::filesystem::create_symlink(next, host("c/TELIX/hop" + std::to_string(hop) + ".cfg"));
    }
    std::filesystem::create_symlink("hop0.cfg", host("c/TELIX/hops41.cfg"));
    placeDirectory(2, "TELIX");
    placeDirectory(3, "WORK");
  }

  // The host name relative to the scratch folder, or "error N".
  std::string resolved(const Text& name) {
    try {
      std::string hostName = hostFileName(name);
      return hostName.substr(0, base.size() + 1) == base + "/" ? hostName.substr(base.size() + 1)
                                                               : hostName;
    } catch (const RuntimeError& error) {
      return "error " + std::to_string(error.code);
    }
  }
};

TEST_F(DrivePaths, ResolveDosNamesToHostFiles) {
  const std::pair<Text, std::string> cases[] = {
      {"tarnwick.cfg", "c/TELIX/Tarnwick.Cfg"},  // an existing file keeps its host name
      {"TARNWICK.CFG", "c/TELIX/Tarnwick.Cfg"},
      {"new.cfg", "c/TELIX/NEW.CFG"},  // a new one is named in capitals
      {"\\tarnwick.cfg", "c/TARNWICK.CFG"},
      {"/telix/tarnwick.cfg", "c/TELIX/Tarnwick.Cfg"},
      {"c:\\TELIX/sub\\f.txt", "c/TELIX/Sub/F.TXT"},
      {"sub\\..\\.\\tarnwick.cfg", "c/TELIX/Tarnwick.Cfg"},
      {"..\\..\\..\\..\\x.cfg", "c/X.CFG"},  // ".." stays at the root
      {"C:..\\..\\TELIX\\tarnwick.cfg", "c/TELIX/Tarnwick.Cfg"},
      {"d:x", "d/WORK/X"},  // a relative name on another drive starts at its current directory
      {"D:\\x", "d/X"},
      {"\\caf\x82\\menu.txt", "c/Caf\xC3\xA9/MENU.TXT"},  // code page 437 names, either case
      {"\\CAF\x90\\menu.txt", "c/Caf\xC3\xA9/MENU.TXT"},
      {"", "c/TELIX"},  // no file name: the directory itself
      {"..", "c"},
      {"\\inside\\tarnwick.cfg", "c/inside/Tarnwick.Cfg"},  // a link that stays on the drive
      {"near.cfg", "c/real.cfg"},
      {"e:\\x", "error 76"},  // not mapped
      {"missing\\x", "error 76"},
      {"tarnwick.cfg\\x", "error 76"},  // a file is no directory
      {"\\outside\\x", "error 76"},     // a link off the drive is refused
      {"away.cfg", "error 76"},
      {"gone.cfg", "c/New.cfg"},  // a dangling link: the missing file where it leads
      {"chain.cfg", "c/New.cfg"},
      {"\\inside\\gone.cfg", "c/New.cfg"},
      {"lost.cfg", "c/TELIX/lost.cfg"},  // no folder where it leads: the link's own place
      {"through.cfg", "c/TELIX/through.cfg"},
      {"far.cfg", "error 76"},
      {"round.cfg", "error 76"},
      {"hop0.cfg", "c/Deep.cfg"},
      {"hops41.cfg", "error 76"},
      {"a:b:c", "error 76"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(resolved(name), expected) << name;
}

// Of names that differ only in case, the one in capitals is taken, as DOS would have made it;
// without it, the lowest in byte order, whatever the case of the name asked for.
TEST_F(DrivePaths, TheNameInCapitalsComesBeforeOtherSpellings) {
  makeFolder("c/TWO");
  for (const char* name : {"tarnwick.cfg", "TARNWICK.CFG", "Tarnwick.cfg", "notes.txt", "Notes.txt",
                           "zEBRA.TXT", "Zebra.txt"}) {
    writeFileBytes(host(std::string("c/TWO/") + name), "x");
  }
  const std::pair<Text, std::string> cases[] = {
      {"\\two\\tarnwick.cfg", "c/TWO/TARNWICK.CFG"}, {"\\two\\Tarnwick.cfg", "c/TWO/TARNWICK.CFG"},
      {"\\two\\notes.txt", "c/TWO/Notes.txt"},       {"\\two\\NOTES.txt", "c/TWO/Notes.txt"},
      {"\\two\\zebra.txt", "c/TWO/Zebra.txt"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(resolved(name), expected) << name;
}

// On a folder that others share, another user's entry of the same name in another case (a file,
// a folder or a link) never wins over the user's own or root's, whatever its case; alone, another
// user's folder is still a folder of the path, but another user's link is not followed.
TEST_F(DrivePaths, TheUsersOwnEntryComesBeforeAnotherUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "giving entries to another user needs root";
  constexpr uid_t stranger = 64999;  // no account needed: an owner is a number
  makeFolder("c/SHARED/tools");
  makeFolder("c/SHARED/Mine");
  makeFolder("c/SHARED/THEIRS");
  makeFolder("c/SHARED/theirs");
  writeFileBytes(host("c/SHARED/tools/run.sh"), "x");
  writeFileBytes(host("c/SHARED/Mine/run.sh"), "x");
  writeFileBytes(host("c/SHARED/THEIRS/run.sh"), "x");
  writeFileBytes(host("c/SHARED/theirs/run.sh"), "x");
  writeFileBytes(host("c/SHARED/notes.txt"), "x");
  writeFileBytes(host("c/SHARED/NOTES.TXT"), "x");
  std::filesystem::create_directory_symlink(host("elsewhere"), host("c/SHARED/TOOLS"));
  std::filesystem::create_directory_symlink(host("c/TELIX"), host("c/SHARED/MINE"));
  std::filesystem::create_directory_symlink(host("c/TELIX"), host("c/SHARED/linked"));
  for (const char* theirs : {"TOOLS", "MINE", "linked", "NOTES.TXT", "THEIRS", "theirs"})
    ASSERT_EQ(lchown(host(std::string("c/SHARED/") + theirs).c_str(), stranger, stranger), 0);
  ASSERT_EQ(lchown(host("c/SHARED/Mine").c_str(), 0, 0), 0);  // root's

  const std::pair<Text, std::string> cases[] = {
      {"\\shared\\tools\\run.sh", "c/SHARED/tools/run.sh"},    // their link in capitals
      {"\\shared\\mine\\run.sh", "c/SHARED/Mine/run.sh"},      // root's beside theirs
      {"\\shared\\notes.txt", "c/SHARED/notes.txt"},           // their file in capitals
      {"\\shared\\theirs\\run.sh", "c/SHARED/THEIRS/run.sh"},  // theirs alone: capitals
      {"\\shared\\linked\\tarnwick.cfg", "error 75"},          // their link alone
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(resolved(name), expected) << name;
}

// A link that another user made is not followed, to a file on the drive or to a missing one.
TEST_F(DrivePaths, AnotherUsersLinkIsAnAccessError) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t stranger = 64999;  // no account needed: a link's owner is a number
  for (const char* name : {"near.cfg", "gone.cfg"}) {
    ASSERT_EQ(lchown(host(std::string("c/TELIX/") + name).c_str(), stranger, stranger), 0);
    EXPECT_EQ(resolved(name), "error 75") << name;
  }
  EXPECT_EQ(resolved("chain.cfg"), "error 75");  // the user's link to another user's
}

TEST_F(DrivePaths, CurrentHostDirectoryIsThatOfTheCurrentDrive) {
  EXPECT_EQ(currentHostDirectory(), host("c/TELIX"));
  makeCurrentDrive(3);
  EXPECT_EQ(currentHostDirectory(), host("d/WORK"));
  EXPECT_EQ(driveOfPath("x"), 3);
  EXPECT_EQ(driveOfPath("a:x"), 0);
  EXPECT_EQ(driveOfPath("1:x"), -1);
}

// Sets drive variables for one test and puts them back afterwards.
class DriveEnvironment : public ScratchDrives {
 protected:
  void setDrive(char letter, const std::string& path) {
    auto [variable, added] =
        variables.try_emplace(letter, std::string("TARNWICK_DRIVE_") + letter, path);
    if (!added) variable->second.set(path);
  }
  std::map<char, ScopedVariable> variables;
};

TEST_F(DriveEnvironment, TheDeepestRootHoldingTheStartIsCurrent) {
  makeFolder("c/games/chess/openings");
  setDrive('C', host("c"));
  setDrive('D', host("c/games/"));  // not canonical: made so
  setDrive('Z', host("c/games/chess/openings/../../.."));
  setDrive('Q', host("no-such-folder"));
  std::optional<DriveTable> mapped = mappedDrives(host("c/games/chess/openings"));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->currentDrive, 3);
  EXPECT_EQ(mapped->currentDirectory[3], "chess/openings");
  EXPECT_EQ(mapped->currentDirectory[2], "");
  EXPECT_EQ(mapped->hostRoot[3], host("c/games"));
  EXPECT_EQ(mapped->hostRoot[25], host("c"));
  EXPECT_EQ(mapped->hostRoot[16], "");  // a missing folder maps nothing
  EXPECT_EQ(mapped->hostRoot[1], "");
}

TEST_F(DriveEnvironment, DriveCIsTheStartDirectoryUnlessSet) {
  setDrive('Z', host("c"));
  makeFolder("start");
  std::optional<DriveTable> mapped = mappedDrives(host("start"));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->currentDrive, 2);
  EXPECT_EQ(mapped->hostRoot[2], host("start"));
  EXPECT_EQ(mapped->currentDirectory[2], "");

  setDrive('C', host("c"));
  EXPECT_FALSE(mappedDrives(host("start")));
}

TEST_F(DriveEnvironment, AStartOnNoDriveIsAStartUpFailure) {
  setDrive('C', host("c"));
  setDrive('Z', host("c"));
  std::string start = makeFolder("start");
  int exitCode = inChild([&] {
    if (chdir(start.c_str()) != 0) return childSetupFailed;
    try {
      startDrives();
    } catch (const ProgramEnd& end) {
      return end.exitCode + 10;
    }
    return 0;
  });
  EXPECT_EQ(exitCode, 11);
}

// '[' follows 'Z': its variable names no drive and leaves the table alone.
TEST_F(DriveEnvironment, TheVariableAfterZMapsNothing) {
  setDrive('[', host("c"));
  makeFolder("start");
  std::optional<DriveTable> mapped = mappedDrives(host("start"));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->currentDrive, 2);
  EXPECT_EQ(mapped->currentDirectory, decltype(mapped->currentDirectory){});
}

// A start directory that was removed has no name: the failure says so.
TEST_F(DriveEnvironment, ARemovedStartDirectoryIsAStartUpFailure) {
  std::string start = makeFolder("start");
  int exitCode = inChild([&] {
    if (chdir(start.c_str()) != 0 || rmdir(start.c_str()) != 0) return childSetupFailed;
    try {
      startDrives();
    } catch (const ProgramEnd& end) {
      return end.failure == "the start directory: No such file or directory" ? 10 + end.exitCode
                                                                             : 2;
    }
    return 0;
  });
  EXPECT_EQ(exitCode, 11);
}

TEST_F(DriveEnvironment, StartDrivesTakesTheWorkingDirectory) {
  setDrive('C', host("c"));
  std::string start = makeFolder("c/TELIX");
  int exitCode = inChild([&] {
    if (chdir(start.c_str()) != 0) return childSetupFailed;
    startDrives();
    return drives().currentDrive == 2 && drives().currentDirectory[2] == "TELIX" ? 0 : 1;
  });
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
