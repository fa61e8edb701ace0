#include "support/throwAwayUsers.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace {

// Runs an administration command quietly; whether it succeeded.
bool runQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode));
  return text;
}

}  // namespace

ThrowAwayUsers::~ThrowAwayUsers() {
  // The last made first: a user whose primary group is another's private group goes before the
  // group's owner, or userdel keeps that group and groupdel refuses it.
  for (auto user = users.rbegin(); user != users.rend(); ++user) {
    const std::string& name = *user;
    if (!runQuietly("userdel " + name)) std::fprintf(stderr, "userdel %s failed\n", name.c_str());
    // userdel leaves the private group behind where the system does not make user groups.
    if (getgrnam(name.c_str()) != nullptr) runQuietly("groupdel " + name);
  }
  for (const std::string& name : groups) {
    if (!runQuietly("groupdel " + name)) std::fprintf(stderr, "groupdel %s failed\n", name.c_str());
  }
}

std::string ThrowAwayUsers::freshName() {
  static int made = 0;  // in the whole process, so that no two sets of users share a name
  // A process number alone repeats in every PID namespace (and once the numbers wrap), where a
  // name that another run left behind would refuse this one: a random part of the process's own.
  static const std::string process = [] {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(std::random_device{}()));
    return std::string(text);
  }();
  return "tarnwick-t" + process + "-" + std::to_string(++made);
}

ThrowAwayUser ThrowAwayUsers::addUser() { return madeUser("-U"); }

ThrowAwayUser ThrowAwayUsers::addUserInGroup(gid_t primaryGroup) {
  return madeUser("-N -g " + std::to_string(primaryGroup));
}

ThrowAwayUser ThrowAwayUsers::madeUser(const std::string& groupOptions) {
  std::string name = freshName();
  if (!runQuietly("useradd -M " + groupOptions + " -d /nonexistent -s /usr/sbin/nologin " + name))
    throw std::runtime_error("useradd " + name + " failed");
  users.push_back(name);
  const passwd* account = getpwnam(name.c_str());
  if (account == nullptr) throw std::runtime_error("no account " + name);
  return {name, account->pw_uid, account->pw_gid};
}

gid_t ThrowAwayUsers::addGroup() {
  std::string name = freshName();
  if (!runQuietly("groupadd " + name)) throw std::runtime_error("groupadd " + name + " failed");
  groups.push_back(name);
  const group* entry = getgrnam(name.c_str());
  if (entry == nullptr) throw std::runtime_error("no group " + name);
  return entry->gr_gid;
}

ProgramSetup asUser(const ProgramSetup& setup, const ThrowAwayUser& user, mode_t umask,
                    const std::vector<gid_t>& groups) {
  std::string groupList;
  for (gid_t group : groups) groupList += (groupList.empty() ? "" : ",") + std::to_string(group);
  ProgramSetup wrapped = setup;
  // A preloaded library (libfaketime) goes to the program alone: loaded into the shell and
  // setpriv, which run as root, it would share its state with the program only as root's.
  std::vector<std::string> preload;
  for (const auto& [name, value] : setup.environment) {
    if (name == "LD_PRELOAD") preload = {"/usr/bin/env", "LD_PRELOAD=" + value};
  }
  std::erase_if(wrapped.environment,
                [](const auto& variable) { return variable.first == "LD_PRELOAD"; });
  wrapped.binary = "/bin/sh";
  // The shell sets the umask and becomes setpriv, which becomes the program: one process.
  wrapped.arguments = {"-c",
                       "umask " + octal(umask) + " && exec \"$@\"",
                       "sh",
                       "/usr/bin/setpriv",
                       "--reuid=" + std::to_string(user.uid),
                       "--regid=" + std::to_string(user.gid),
                       groupList.empty() ? "--clear-groups" : "--groups=" + groupList,
                       "--"};
  wrapped.arguments.insert(wrapped.arguments.end(), preload.begin(), preload.end());
  wrapped.arguments.push_back(setup.binary);
  wrapped.arguments.insert(wrapped.arguments.end(), setup.arguments.begin(), setup.arguments.end());
  return wrapped;
}
