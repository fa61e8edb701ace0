#include "system/dosNames.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct SplitCase {
  Text path;
  int drive;
  bool fromRoot;
  std::vector<Text> names;
  bool valid;
};

TEST(DosPath, SplitsDriveRootAndNames) {
  const SplitCase cases[] = {
      {"", -1, false, {}, true},
      {"C:\\telix", 2, true, {"telix"}, true},
      {"c:/telix/sub", 2, true, {"telix", "sub"}, true},
      {"d:relative\\sub", 3, false, {"relative", "sub"}, true},
      {"\\", -1, true, {}, true},
      {"A:", 0, false, {}, true},
      {"..\\.\\x", -1, false, {"..", ".", "x"}, true},
      {"a\\\\b//c\\", -1, false, {"a", "b", "c"}, true},
      {Text("C:\\dir\0junk", 11), 2, true, {"dir"}, true},  // DOS stops at the first NUL
      {"1:\\x", 26, true, {"x"}, false},                    // no drive letter before the colon
      {"a\\b:c", -1, false, {"a", "b:c"}, false},
      {"a\x01"
       "b",
       -1,
       false,
       {"a\x01"
        "b"},
       false},
  };
  for (const SplitCase& c : cases) {
    DosPath split = splitDosPath(c.path);
    SCOPED_TRACE(c.path);
    EXPECT_EQ(split.drive, c.drive);
    EXPECT_EQ(split.fromRoot, c.fromRoot);
    EXPECT_EQ(split.names, c.names);
    EXPECT_EQ(split.valid, c.valid);
  }
}

// The host name in code page 437 (base/cp437 converts it), and a control character as "?".
TEST(DosPath, ANameShowsInCodePage437WithAControlCharacterAsAQuestionMark) {
  EXPECT_EQ(dosNameOf("caf\xC3\xA9"), "caf\x82");  // 0x82 is e acute in code page 437
  EXPECT_EQ(dosNameOf("\xE2\x82\xAC"), "?");       // the euro sign has no code page 437 code
  EXPECT_EQ(dosNameOf("a\x01"
                      "b\tc\x1F"),
            "a?b?c?");
}

TEST(DosPath, CapitalsAndCaseFreeComparison) {
  EXPECT_EQ(upperCaseName("tarnwick.cfg"), "TARNWICK.CFG");
  EXPECT_EQ(upperCaseName("caf\xC3\xA9"), "CAF\xC3\x89");  // e acute has its capital in the set
  EXPECT_EQ(upperCaseName("\xC3\xA0"), "\xC3\xA0");        // a grave has none there: kept
  EXPECT_TRUE(sameNameIgnoringCase("Tarnwick.CFG", "tarnwick.cfg"));
  EXPECT_TRUE(sameNameIgnoringCase("\xC3\x84rger", "\xC3\xA4RGER"));
  EXPECT_FALSE(sameNameIgnoringCase("tarnwick.cfg", "tarnwick.cf"));
  EXPECT_FALSE(sameNameIgnoringCase("a", "b"));
}

TEST(DosPath, RootsHoldOnlyWhatLiesBelowThem) {
  EXPECT_TRUE(isInsideRoot("/srv/c", "/srv/c"));
  EXPECT_TRUE(isInsideRoot("/srv/c/telix", "/srv/c"));
  EXPECT_FALSE(isInsideRoot("/srv/cd", "/srv/c"));
  EXPECT_FALSE(isInsideRoot("/srv", "/srv/c"));
  EXPECT_TRUE(isInsideRoot("/anything", "/"));
  EXPECT_EQ(joinHostPath("/", "x"), "/x");
  EXPECT_EQ(joinHostPath("/srv/c", ""), "/srv/c");
  EXPECT_EQ(joinHostPath("/srv/c", "a/b"), "/srv/c/a/b");
}

TEST(DosPath, TheFolderOfAHostNameIsOneThatTheHostCanLookAt) {
  // The root and a bare name give folders that stat(2) takes, never an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/c/TARNWICK.CFG", "/srv/c"},
      {"/TARNWICK.CFG", "/"},
      {"TARNWICK.CFG", "."},
      {"c/TARNWICK.CFG", "c"},
  };
  for (const auto& [hostName, folder] : cases)
    EXPECT_EQ(hostFolderOf(hostName), folder) << hostName;
}

}  // namespace
