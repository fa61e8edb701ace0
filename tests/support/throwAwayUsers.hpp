#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/programSetup.hpp"

// Users and groups of the machine made for one test and removed after it, for tests of what the
// timer trusts when several users share a machine. Users come from useradd without a home or a
// login shell, each with a private group of its own name; names are unique to the test's process,
// also where PID namespaces repeat its number. Everything made is removed (userdel, groupdel) when
// the object goes, also after a failed assertion. Making them needs root.
struct ThrowAwayUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // its private group
};

class ThrowAwayUsers {
 public:
  ThrowAwayUsers() = default;
  ~ThrowAwayUsers();
  ThrowAwayUsers(const ThrowAwayUsers&) = delete;
  ThrowAwayUsers& operator=(const ThrowAwayUsers&) = delete;

  // One more user; throws std::runtime_error when it cannot be made.
  ThrowAwayUser addUser();
  // One more user whose primary group is the given one, without a group of its own.
  ThrowAwayUser addUserInGroup(gid_t primaryGroup);
  // A group of nobody's own (to give users as a supplementary group); throws as addUser does.
  gid_t addGroup();

 private:
  std::string freshName();
  ThrowAwayUser madeUser(const std::string& groupOptions);
  std::vector<std::string> users;
  std::vector<std::string> groups;
};

// The setup run as the user, through setpriv: real and effective user and group ids, only the
// supplementary groups given, and the umask.
ProgramSetup asUser(const ProgramSetup& setup, const ThrowAwayUser& user, mode_t umask = 022,
                    const std::vector<gid_t>& groups = {});
