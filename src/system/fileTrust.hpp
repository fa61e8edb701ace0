#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "system/hostError.hpp"

// The trust in a file that holds a command: the schedule's command runs as the user, so only a
// file that the user controls is taken for one, and no open of this program follows another
// user's link or waits on a FIFO planted at its name. Refusals are error 75, or, for a file whose
// trust is asked, a FileTrust that says why.

// Whether a file or link of that owner is the real user's or root's.
bool ownedByUserOrRoot(uid_t owner);

// Where the symbolic links on a host path lead, folders and the last name alike, with only the
// user's and root's links followed, as the kernel's protected_symlinks does in sticky folders.
struct LinkWalk {
  // Absolute, with every name up to the first that could not be looked up resolved (no link, no
  // "." or ".."), and from there the rest as it stood, for the host to judge: so a link through a
  // missing folder ("missing/../FILE") stays as missing as the host finds it.
  std::string path;
  std::string refusedLink;  // the first link of another user on the way, not followed; or empty
  bool complete = false;    // every name looked up but perhaps the last, missing in its folder
  bool goesRound = false;   // more links than the host follows in one look-up
};
LinkWalk walkOwnLinks(const std::string& hostName);

// The path that walkOwnLinks gives; another user's link on the way is refused (75), never followed.
// The result need not exist; links that go round, or more than the host follows, are left as
// they stand for the host to refuse.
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
// The same, by the file's status as read already.
FileTrust trustOfStatus(const struct stat& status, const std::string& hostName);

// Whether others than the file's owner may write it: all, or a group that is not the owner's
// private group.
bool writableByOthers(const struct stat& status);

// Whether the folder that holds the host name lets others put another file in its place: it is
// writable by all and has no sticky bit. A folder that cannot be looked at raises its error.
bool folderWritableByOthers(const std::string& hostName);

// What a start-up failure says of a refused file: the path, why, and how to mend it.
std::string trustRefusalText(FileTrust trust, const std::string& hostName);

// What a start-up failure says of another user's link met on the way to a schedule.
std::string linkRefusalText(const std::string& link);

// Whether the group is the owner's private group: the owner's primary group, with no member
// listed but the owner, and the primary group of no other account in the local account database
// (/etc/passwd). Not private when that cannot be told. Each call reads the databases afresh.
bool isPrivateGroup(uid_t owner, gid_t group);
