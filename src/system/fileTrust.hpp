#pragma once
#include <sys/types.h>

#include <string>

#include "system/hostError.hpp"

// The trust in a file that holds a command: the schedule's command runs as the user, so only a
// file that the user controls is taken for one, and no open of this program follows another
// user's link or waits on a FIFO planted at its name. Refusals are error 75, or, for a file whose
// trust is asked, a FileTrust that says why.

// Refuses (75) a symbolic link at the name, or one that it leads to, that belongs to neither the
// real user nor root, as the kernel's protected_symlinks does in sticky folders; such a link is
// never followed. Gives the name that the links lead to (the name itself when it is no link),
// which need not exist; for links that go round, a link still.
std::string followOwnLinks(const std::string& hostName);

// Opens a host file as open(2) does with `flags` (and `mode` for O_CREAT), but without waiting (a
// FIFO or a device of that name answers at once), following only the user's and root's links
// (none with O_NOFOLLOW), and taking only a plain file: anything else is refused with 75. Other
// failures raise the action's error. The descriptor is close-on-exec and non-blocking.
int openOwnPlainFile(const std::string& hostName, int flags, mode_t mode, HostAction action);

// Whether an open file may be trusted to hold a command that runs as the user.
enum class FileTrust {
  trusted,
  otherOwner,              // owned by neither the real user nor root
  writableByOthers,        // by all, or by a group that is not its owner's private group
  folderWritableByOthers,  // its folder, without the sticky bit: anyone could replace it
};

// The trust of the open file that has the host name `hostName`, by its descriptor's status and
// that of its folder.
FileTrust trustOfFile(int file, const std::string& hostName);

// What a start-up failure says of a refused file: the path, why, and how to mend it.
std::string trustRefusalText(FileTrust trust, const std::string& hostName);

// Whether the group is the owner's private group: the owner's primary group, with no member
// listed but the owner, and the primary group of no other account in the local account database
// (/etc/passwd). Not private when that cannot be told. Each call reads the databases afresh.
bool isPrivateGroup(uid_t owner, gid_t group);
