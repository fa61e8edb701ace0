// Which group counts as the user's own, and which links are followed: a file that its group may
// write is trusted only in a group that no one else can write with, only the user's and root's
// links lead anywhere, and an open takes only a plain file.
#include "system/fileTrust.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/runtimeError.hpp"
#include "support/openDescriptors.hpp"
#include "support/scratchFolder.hpp"
#include "support/throwAwayUsers.hpp"

namespace {

bool addMember(const std::string& user, const std::string& group) {
  return std::system(("gpasswd -a " + user + " " + group + " >/dev/null 2>&1").c_str()) == 0;
}

const char* nameOf(FileTrust trust) {
  switch (trust) {
    case FileTrust::trusted: return "trusted";
    case FileTrust::otherOwner: return "otherOwner";
    case FileTrust::writableByOthers: return "writableByOthers";
    case FileTrust::folderWritableByOthers: return "folderWritableByOthers";
  }
  return "?";
}

TEST(PrivateGroups, OnlyTheOwnersPrimaryGroupThatNoOneElseHasIsTheOwnersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "making throw-away users needs root";
  ThrowAwayUsers users;
  ThrowAwayUser user = users.addUser();
  ThrowAwayUser other = users.addUser();
  gid_t shared = users.addGroup();
  EXPECT_TRUE(isPrivateGroup(user.uid, user.gid));
  EXPECT_FALSE(isPrivateGroup(user.uid, other.gid)) << "another user's own group";
  EXPECT_FALSE(isPrivateGroup(user.uid, shared)) << "a group that is not the user's primary one";

  // The user listed as a member of its own group keeps it private; anyone else makes it shared.
  ASSERT_TRUE(addMember(user.name, user.name));
  EXPECT_TRUE(isPrivateGroup(user.uid, user.gid));
  ASSERT_TRUE(addMember(other.name, user.name));
  EXPECT_FALSE(isPrivateGroup(user.uid, user.gid)) << "a group that another user belongs to";
}

// A user whose primary group it is may write with the group without being listed in it.
TEST(PrivateGroups, AGroupThatIsAnotherAccountsPrimaryGroupIsShared) {
  if (geteuid() != 0) GTEST_SKIP() << "making throw-away users needs root";
  ThrowAwayUsers users;
  ThrowAwayUser user = users.addUser();
  EXPECT_TRUE(isPrivateGroup(user.uid, user.gid));
  users.addUserInGroup(user.gid);
  EXPECT_FALSE(isPrivateGroup(user.uid, user.gid));
}

// A primary group whose entry the group database has lost (or cannot give) has members that no
// one can tell: not the owner's own.
TEST(PrivateGroups, APrimaryGroupThatTheGroupDatabaseLacksIsNotPrivate) {
  if (geteuid() != 0) GTEST_SKIP() << "making throw-away users needs root";
  ThrowAwayUsers users;
  ThrowAwayUser user = users.addUser();
  ASSERT_TRUE(isPrivateGroup(user.uid, user.gid));
  ASSERT_EQ(std::system(("groupdel -f " + user.name + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_FALSE(isPrivateGroup(user.uid, user.gid));
}

// Where users share a group (all in `users`, say), a schedule in that group is refused only when
// the group may write it.
TEST(PrivateGroups, AFileInASharedGroupIsRefusedOnlyWhenTheGroupMayWriteIt) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to a group of nobody's own needs root";
  ThrowAwayUsers users;
  gid_t shared = users.addGroup();
  ScratchFolder folder;
  struct Case {
    mode_t mode;
    FileTrust trust;
  };
  const Case cases[] = {
      {0644, FileTrust::trusted},          {0640, FileTrust::trusted},
      {0600, FileTrust::trusted},          {0664, FileTrust::writableByOthers},
      {0620, FileTrust::writableByOthers},
  };
  const std::string path = folder / "tarnwick.cfg";
  writeFileBytes(path, "12:00:00\r\n");
  ASSERT_EQ(chown(path.c_str(), geteuid(), shared), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    EXPECT_STREQ(nameOf(trustOfFile(file, path)), nameOf(c.trust));
    close(file);
  }
}

// Every link on the way is looked at, folders included: the user's and root's are followed,
// another user's is named and not followed; what lies behind a missing folder stays as written.
TEST(OwnLinks, AreFollowedOnTheWholePathAndAnotherUsersAreNot) {
  ScratchFolder scratch;
  std::string base = std::filesystem::canonical(scratch.path).string();
  std::filesystem::create_directories(base + "/real/deep");
  writeFileBytes(base + "/real/deep/file", "x");
  std::filesystem::create_directory_symlink("real", base + "/folder");
  std::filesystem::create_symlink("folder/deep/file", base + "/chain");
  std::filesystem::create_symlink("missing/../real/deep/file", base + "/through");
  std::filesystem::create_symlink("loop", base + "/loop");

  struct Case {
    const char* title;
    std::string path;
    std::string leadsTo;
    bool complete;
  };
  const Case cases[] = {
      {"no link", base + "/real/deep/file", base + "/real/deep/file", true},
      {"a folder link", base + "/folder/deep/file", base + "/real/deep/file", true},
      {"a link through a folder link", base + "/chain", base + "/real/deep/file", true},
      {"dots", base + "/folder/../real/./deep/file", base + "/real/deep/file", true},
      {"a missing last name", base + "/folder/deep/new", base + "/real/deep/new", true},
      {"a missing folder", base + "/folder/gone/new", base + "/real/gone/new", false},
      {"a link through a missing folder", base + "/through", base + "/missing/../real/deep/file",
       false},
      {"a file taken for a folder", base + "/folder/deep/file/x", base + "/real/deep/file/x",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    LinkWalk walk = walkOwnLinks(c.path);
    EXPECT_EQ(walk.path, c.leadsTo);
    EXPECT_EQ(walk.complete, c.complete);
    EXPECT_EQ(walk.refusedLink, "");
    EXPECT_FALSE(walk.goesRound);
  }
  LinkWalk round = walkOwnLinks(base + "/loop");
  EXPECT_TRUE(round.goesRound);
  EXPECT_FALSE(round.complete);

  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t stranger = 64999;
  ASSERT_EQ(lchown((base + "/folder").c_str(), stranger, stranger), 0);
  for (const std::string& path : {base + "/folder/deep/file", base + "/chain"}) {
    SCOPED_TRACE(path);
    LinkWalk walk = walkOwnLinks(path);
    EXPECT_EQ(walk.refusedLink, base + "/folder");
    EXPECT_FALSE(walk.complete);
    EXPECT_THROW(followOwnLinks(path), RuntimeError);
  }
  EXPECT_EQ(followOwnLinks(base + "/real/deep/file"), base + "/real/deep/file");
}

// A folder or a FIFO at the name is no plain file: refused, and the descriptor that the open got
// is closed again.
TEST(OwnPlainFiles, AnOpenThatRefusesWhatItFoundLeavesNoDescriptorOpen) {
  ScratchFolder folder;
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
  for (const char* name : {"folder", "fifo"}) {
    SCOPED_TRACE(name);
    int held = openDescriptorCount();
    try {
      openOwnPlainFile(folder / name, O_RDONLY, 0, HostAction::fileOpen);
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code, 75);
    }
    EXPECT_EQ(openDescriptorCount(), held);
  }
}

}  // namespace
