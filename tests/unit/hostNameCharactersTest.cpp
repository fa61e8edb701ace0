// Host names are UTF-8 as a rule, but may hold characters of four bytes, which code page 437
// lacks, and bytes that are no UTF-8 at all: each such character or byte stays what it is.
#include <gtest/gtest.h>

#include <string>

#include "system/drives.hpp"

namespace {

// U+1F600 and U+1F601, four bytes each; a capital A diaeresis and its small letter.
const std::string grin = "\xF0\x9F\x98\x80";
const std::string beam = "\xF0\x9F\x98\x81";
const std::string capitalUmlaut = "\xC3\x84";
const std::string smallUmlaut = "\xC3\xA4";

}  // namespace

TEST(HostNameCharacters, NamesCompareCharacterByCharacterWithoutRegardToCase) {
  struct Case {
    std::string left, right;
    bool same;
  };
  const Case cases[] = {
      {grin + "abc", grin + "ABC", true},
      {"a" + grin + smallUmlaut, "A" + grin + capitalUmlaut, true},
      {grin + "a", beam + "a", false},
      {grin, grin.substr(0, 3), false},            // a character cut short is its bytes
      {grin.substr(0, 3) + "x", grin + "x", false},
      {"\xFF" "abc", "\xFF" "ABC", true},         // a stray byte matches only itself
      {"\xFF", "\xFE", false},
      {"\xC3" "A", "\xC3" "a", true},              // a lead byte without its follower
      {"\xC3", smallUmlaut, false},
      {"\x80" + smallUmlaut, "\x80" + capitalUmlaut, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.left) + " and " + testing::PrintToString(c.right));
    EXPECT_EQ(sameNameIgnoringCase(c.left, c.right), c.same);
    EXPECT_EQ(sameNameIgnoringCase(c.right, c.left), c.same);
  }
}

TEST(HostNameCharacters, CapitalsLeaveOtherCharactersAndStrayBytesAsTheyAre) {
  struct Case {
    std::string name, capitals;
  };
  const Case cases[] = {
      {grin + smallUmlaut + "z", grin + capitalUmlaut + "Z"},
      {"\xFF" + smallUmlaut, "\xFF" + capitalUmlaut},
      {"a" + grin.substr(0, 3), "A" + grin.substr(0, 3)},
      {"\xC3" "b", "\xC3" "B"},
      {beam + grin, beam + grin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(upperCaseName(c.name), c.capitals);
  }
}

TEST(HostNameCharacters, ACharacterWithoutACodeShowsAsOneQuestionMark) {
  struct Case {
    std::string name;
    Text dos;
  };
  const Case cases[] = {
      {"a" + grin + "b", "a?b"},
      {grin + beam, "??"},
      {"a\xFF" "b", "a?b"},
      {grin.substr(0, 3) + "b", "???b"},
      {smallUmlaut + grin, "\x84?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(dosNameOf(c.name), c.dos);
  }
}
