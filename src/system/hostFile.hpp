#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

// The file services under the channels: host files opened with the locks that keep two programs
// apart, and a file replaced as a whole.
//
// Locks (flock): a reader holds a shared lock on the file. A writer holds an exclusive lock on
// the old file, which keeps readers and writers of other programs away until the close, and an
// exclusive lock on its temporary file beside it, whose name is fixed for the target; a second
// writer of the same file therefore fails on one lock or the other even when there is no old
// file yet, and meets error 70. A temporary file left by a killed writer holds no lock, and the
// next writer takes it over. Every descriptor is close-on-exec, so commands run meanwhile hold
// no lock.
//
// No open of this program follows another user's link or waits on a FIFO planted at the name
// (see fileTrust).
//
// Every failure is thrown as a RuntimeError with the error number of the host's failure (see
// hostError).

// The identity of an existing host file, so that two names of one file are known as one.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;  // false: no such file, and the two numbers mean nothing
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file of that host name; unknown when there is none.
FileIdentity identityOf(const std::string& hostName);

// Opens an existing plain file for reading, under a shared lock unless `lock` is false. A file
// that does not exist: 53; refused access, a directory or anything but a plain file: 75; a lock
// that another program holds: 70.
int openFileForReading(const std::string& hostName, bool lock);

// A file being replaced: the data go to a temporary file beside the target, which becomes the
// target at the completion.
struct Replacement {
  std::string target;     // the host name of the file replaced
  std::string temporary;  // the host name of the file that becomes it
  int file = -1;          // the temporary file, locked
  int oldFile = -1;       // the old file, locked; -1 when the target is new
};

// Starts the replacement of the file of that host name, new or old. An old file that is
// read-only (by its mode bits, also for root) or anything but a plain file: 75. The replacement
// gets the old file's mode, else the one that the umask gives, less every write bit that the next
// load would refuse (others', and the group's unless it is the owner's private group); and the
// old file's owner, where the host allows it. A temporary file that is not this program's own
// plain file of one link is refused with 75 at once.
Replacement beginReplacement(const std::string& hostName);

// Writes bytes to the temporary file. On a failure (disk full: 61) the replacement is abandoned.
void writeReplacement(Replacement& replacement, const char* bytes, std::size_t size);

// Syncs the temporary file, renames it over the target and syncs the directory. On a failure
// before the rename the replacement is abandoned and the old file stays as it was; a rename that
// the folder refuses (a sticky folder, another user's file at the name) is 75.
void completeReplacement(Replacement& replacement);

// Closes a descriptor, if it is one.
void closeHostFile(int& file);
