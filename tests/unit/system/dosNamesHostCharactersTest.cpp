// Host names are UTF-8 as a rule, but may hold characters of four bytes, which code page 437
// lacks, and bytes that are no UTF-8 at all: each such character or byte stays what it is.
#include <gtest/gtest.h>

#include <string>

#include "system/dosNames.hpp"

namespace {

// U+1F600 and U+1F601, four bytes each; a capital A diaeresis and its small letter.
const std::string grin = "\xF0\x9F\x98\x80";
const std::string beam = "\xF0\x9F\x98\x81";
const std::string capitalUmlaut = "\xC3\x84";
const std::string smallUmlaut = "\xC3\xA4";
// A byte that starts no character, and the lead byte of a two-byte one without its follower.
const std::string stray = "\xFF";
const std::string lead = "\xC3";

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
      {grin, grin.substr(0, 3), false},  // a character cut short is its bytes
      {grin.substr(0, 3) + "x", grin + "x", false},
      {stray + "abc", stray + "ABC", true},  // a stray byte matches only itself
      {stray, "\xFE", false},
      {lead + "A", lead + "a", true},
      {lead, smallUmlaut, false},
      {"\x80" + smallUmlaut, "\x80" + capitalUmlaut, true},
      // The last Latin capital and the Greek ones, the first (Alpha) to the last, have small
      // letters too.
      {"\xC3\x9E", "\xC3\xBE", true},
      {"\xCE\x91\xCE\x93\xCE\xA3\xCE\xA9", "\xCE\xB1\xCE\xB3\xCF\x83\xCF\x89", true},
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
      {stray + smallUmlaut, stray + capitalUmlaut},
      {"a" + grin.substr(0, 3), "A" + grin.substr(0, 3)},
      {lead + "b", lead + "B"},
      {beam + grin, beam + grin},
      // The first and last character of two, three and four bytes, and the last there is.
      {"\xC2\x80|e|\xDF\xBF|a|\xE0\xA0\x80|b", "\xC2\x80|E|\xDF\xBF|A|\xE0\xA0\x80|B"},
      {"\xEF\xBF\xBF|c|\xF0\x90\x80\x80|d|\xF4\x8F\xBF\xBF",
       "\xEF\xBF\xBF|C|\xF0\x90\x80\x80|D|\xF4\x8F\xBF\xBF"},
      // Greek small letters whose capitals code page 437 holds, and a final sigma, which has
      // no capital of its own.
      {"\xCE\xB3\xCF\x83\xCF\x86|\xCF\x82", "\xCE\x93\xCE\xA3\xCE\xA6|\xCF\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(upperCaseName(c.name), c.capitals);
  }
}
