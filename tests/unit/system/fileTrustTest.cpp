// Which group counts as the user's own: a file that its group may write is trusted only in that
// group, so a group that another user belongs to must not count.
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

TEST(PrivateGroups, OnlyAGroupOfTheUsersNameWithNoOtherMemberIsTheUsersOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "making throw-away users needs root";
  ThrowAwayUsers users;
  ThrowAwayUser user = users.addUser();
  ThrowAwayUser other = users.addUser();
  gid_t shared = users.addGroup();
  EXPECT_TRUE(isPrivateGroup(user.uid, user.gid));
  EXPECT_FALSE(isPrivateGroup(user.uid, other.gid)) << "another user's own group";
  EXPECT_FALSE(isPrivateGroup(user.uid, shared)) << "a group of nobody's name";

  // The user listed as a member of its own group keeps it private; anyone else makes it shared.
  ASSERT_TRUE(addMember(user.name, user.name));
  EXPECT_TRUE(isPrivateGroup(user.uid, user.gid));
  ASSERT_TRUE(addMember(other.name, user.name));
  EXPECT_FALSE(isPrivateGroup(user.uid, user.gid)) << "a group that another user belongs to";
}

}  // namespace
