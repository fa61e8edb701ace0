// Where a command starts when the current directory has gone: the nearest directory above it
// that is there, unless the host refuses to tell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/drivesFixture.hpp"
#include "system/drives.hpp"

namespace {

class ExistingHostDirectory : public ScratchDrives {};

}  // namespace

TEST_F(ExistingHostDirectory, IsTheNearestDirectoryAboveOneThatIsGone) {
  makeFolder("c/WORK/DEEP");
  writeFileBytes(host("c/PLAIN"), "a file where a directory was");
  struct Case {
    const char* current;
    const char* expected;  // below the scratch folder
  };
  const Case cases[] = {
      {"", "c"},
      {"WORK/DEEP", "c/WORK/DEEP"},
      {"WORK/GONE/GONE", "c/WORK"},  // removed by a command
      {"PLAIN/SUB", "c"},            // a file in its place is no directory either
      {"GONE", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    placeDirectory(2, c.current);
    EXPECT_EQ(existingHostDirectory(), host(c.expected));
  }
}

// A directory that the host will not look into may still be there: the start's own failure
// reports it, rather than a start somewhere else.
TEST_F(ExistingHostDirectory, StaysWhereTheHostRefusesToLook) {
  chmod(base.c_str(), 0755);
  makeFolder("c/LOCKED/INNER");
  chmod(host("c/LOCKED").c_str(), 0600);
  placeDirectory(2, "LOCKED/INNER");
  const std::string expected = host("c/LOCKED/INNER");
  EXPECT_EQ(inUnprivilegedChild([&] { return existingHostDirectory() == expected ? 0 : 1; }), 0);
  chmod(host("c/LOCKED").c_str(), 0755);
}
