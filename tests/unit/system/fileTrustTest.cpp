// Which group counts as the user's own: a file that its group may write is trusted only in a
// group that no one else can write with.
#include "system/fileTrust.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/throwAwayUsers.hpp"

namespace {

bool addMember(const std::string& user, const std::string& group) {
  return std::system(("gpasswd -a " + user + " " + group + " >/dev/null 2>&1").c_str()) == 0;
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

}  // namespace
