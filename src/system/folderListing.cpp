// The names in a host folder, kept for the few folders read last and read again once the folder
// has changed: a folder is known by its device and inode, whatever path leads to it (another
// folder at the path is another folder), and an entry added, removed or renamed gives it another
// change time. Only folders of local file systems that
// give a folder new times at each change of its entries are kept: a network or FUSE file system may
// not. Ownership and links are not kept: those who look names up ask the host about the entries
// they choose.

#include "system/folderListing.hpp"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <ctime>

#include <cerrno>
#include <memory>

namespace {

struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::vector<std::string> names;
};

// Enough for the folders of a launch and of the setup dialog; a folder with more names than this
// is read every time, so that no large folder's listing is held.
constexpr std::size_t keptFolders = 8;
constexpr std::size_t mostKeptNames = 1024;

std::vector<Listing> kept;
std::size_t nextReplaced = 0;

bool sameTime(const timespec& one, const timespec& other) {
  return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

bool isSameFolder(const Listing& listing, const struct stat& status) {
  return listing.device == status.st_dev && listing.inode == status.st_ino;
}

bool isFolderAsRead(const Listing& listing, const struct stat& status) {
  return isSameFolder(listing, status) && sameTime(listing.changed, status.st_ctim);
}

// Whether the folder's last change is far enough behind the clock that any later change gives it
// another change time, however coarse the file system's timestamps (a user cannot set it back).
bool hasSettled(const struct stat& status) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return status.st_ctim.tv_sec + folderSettleTime.count() <= now.tv_sec;
}

// Whether the open folder lies on a file system that gives a folder new times at every change of
// its entries.
bool keepsFolderTimes(int folder) {
  struct statfs system {};
  if (fstatfs(folder, &system) != 0) return false;
  switch (system.f_type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
  }
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

// The folder's names, and whether they may be kept. The errno of a failed read, else 0.
int readNames(const std::string& directory, std::vector<std::string>& names, bool& keepable) {
  std::unique_ptr<DIR, DirectoryCloser> folder(opendir(directory.c_str()));
  if (!folder) return errno;
  keepable = keepsFolderTimes(dirfd(folder.get()));
  names.clear();
  for (;;) {
    errno = 0;
    dirent* entry = readdir(folder.get());
    if (entry == nullptr) return errno;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
}

void keep(const struct stat& status, const std::vector<std::string>& names) {
  Listing listing{status.st_dev, status.st_ino, status.st_ctim, names};
  for (Listing& old : kept) {
    if (isSameFolder(old, status)) {
      old = std::move(listing);
      return;
    }
  }
  if (kept.size() < keptFolders) {
    kept.push_back(std::move(listing));
    return;
  }
  kept[nextReplaced] = std::move(listing);
  nextReplaced = (nextReplaced + 1) % keptFolders;
}

}  // namespace

int listFolder(const std::string& directory, std::vector<std::string>& names) {
  // The status comes before the names: a change while they are read gives the folder other times,
  // and the next call reads it again.
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) return errno;
  for (const Listing& listing : kept) {
    if (isFolderAsRead(listing, status)) {
      names = listing.names;
      return 0;
    }
  }
  bool keepable = false;
  if (int failure = readNames(directory, names, keepable)) return failure;
  if (keepable && hasSettled(status) && names.size() <= mostKeptNames) {
    keep(status, names);
  }
  return 0;
}
