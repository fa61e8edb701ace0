// A folder's names as the host holds them now, whether the folder was read a moment ago or long
// before: a listing never lags behind an entry added, renamed or removed, nor behind another
// folder put at the same path.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "support/scratchFolder.hpp"
#include "system/folderListing.hpp"

namespace {

using Names = std::set<std::string>;

Names namesOf(const std::string& folder) {
  std::vector<std::string> names;
  int failure = listFolder(folder, names);
  EXPECT_EQ(failure, 0) << folder << ": " << std::strerror(failure);
  return {names.begin(), names.end()};
}

void makeFolder(const std::string& path, const Names& names) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  for (const std::string& name : names) writeFileBytes(path + "/" + name, "");
}

void rename(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// No open succeeds while this lives: the limit of descriptors is the lowest free one.
struct DescriptorsUsedUp {
  rlimit saved{};
  DescriptorsUsedUp() {
    getrlimit(RLIMIT_NOFILE, &saved);
    int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(lowestFree);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &saved); }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
};

// Waits until the folder's last change lies far enough behind the clock for its listing to be
// kept.
void waitUntilSettled(const std::string& folder) {
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  while (std::time(nullptr) <= status.st_ctim.tv_sec + folderSettleTime.count()) usleep(100000);
}

TEST(FolderListing, ChangesRightAfterAReadAreSeen) {
  ScratchFolder scratch;
  EXPECT_EQ(namesOf(scratch.path), Names{});
  writeFileBytes(scratch / "a", "");
  EXPECT_EQ(namesOf(scratch.path), Names{"a"});  // no "." or ".."
  writeFileBytes(scratch / "B", "");
  EXPECT_EQ(namesOf(scratch.path), (Names{"a", "B"}));
  rename(scratch / "B", scratch / "c");
  EXPECT_EQ(namesOf(scratch.path), (Names{"a", "c"}));
  ASSERT_EQ(unlink((scratch / "a").c_str()), 0);
  EXPECT_EQ(namesOf(scratch.path), Names{"c"});
}

// Settled folders are kept (a kept listing needs no descriptor): a change to one, another folder
// at its path, and a change to the first of more folders than are kept are all seen.
TEST(FolderListing, ChangesToSettledFoldersAreSeen) {
  ScratchFolder scratch;
  makeFolder(scratch / "changed", {"a"});
  makeFolder(scratch / "replaced", {"old"});
  makeFolder(scratch / "replacement", {"new"});
  std::vector<std::string> many;
  for (int index = 0; index < 12; ++index) {
    many.push_back(scratch / ("many" + std::to_string(index)));
    makeFolder(many.back(), {"x"});
  }
  for (const std::string& folder : many) waitUntilSettled(folder);
  waitUntilSettled(scratch / "replacement");

  EXPECT_EQ(namesOf(scratch / "changed"), Names{"a"});
  EXPECT_EQ(namesOf(scratch / "changed"), Names{"a"});
  {
    // With no descriptor left to open, the kept listing is still given; a folder not kept is not.
    DescriptorsUsedUp usedUp;
    std::vector<std::string> names;
    EXPECT_EQ(listFolder(scratch / "changed", names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"a"});
    EXPECT_EQ(listFolder(scratch / "replaced", names), EMFILE);
  }
  writeFileBytes(scratch / "changed/b", "");
  EXPECT_EQ(namesOf(scratch / "changed"), (Names{"a", "b"}));

  EXPECT_EQ(namesOf(scratch / "replaced"), Names{"old"});
  rename(scratch / "replaced", scratch / "gone");
  rename(scratch / "replacement", scratch / "replaced");
  EXPECT_EQ(namesOf(scratch / "replaced"), Names{"new"});

  for (const std::string& folder : many) EXPECT_EQ(namesOf(folder), Names{"x"});
  writeFileBytes(many.front() + "/y", "");
  writeFileBytes(many.back() + "/y", "");
  for (const std::string& folder : {many.front(), many.back()}) {
    EXPECT_EQ(namesOf(folder), (Names{"x", "y"})) << folder;
  }
}

TEST(FolderListing, AFolderThatCannotBeReadGivesTheHostsError) {
  ScratchFolder scratch;
  writeFileBytes(scratch / "file", "");
  const std::pair<std::string, int> cases[] = {
      {"missing", ENOENT}, {"file", ENOTDIR}, {"missing/below", ENOENT}, {"file/below", ENOTDIR}};
  for (const auto& [name, expected] : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(listFolder(scratch / name, names), expected) << name;
  }
}

}  // namespace
