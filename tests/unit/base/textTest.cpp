/*
 * Checks how scanTextValue takes one value from the front of a text and where it stops, and at
 * which lengths and codes join and oneCharacter raise error 5.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include "support/raisedError.hpp"

namespace {

struct ScanCase {
  Text text;
  Text value;
  // Index, counted from 0, where scanning stopped: in "abc  ,def" it is the comma at 5 although
  // the value has 3 characters, and with nothing left it is the text's length.
  std::size_t follower;
};

TEST(ScanTextValue, ValuesAndFollowers) {
  const ScanCase cases[] = {
      {"", "", 0},
      {"abc", "abc", 3},
      {"  \t\nabc  ", "abc", 9},
      {"abc  ,def", "abc", 5},    // up to the comma, less trailing blanks
      {"a\tb\t ,", "a\tb\t", 5},  // trailing tabs stay
      {"x \n,", "x \n", 3},       // only blanks are trimmed
      {",x", "", 0},
      {" \n\t, x", "", 3},
      {"a\"b\"", "a\"b\"", 4},     // quotes inside a plain value are characters
      {"\"a, b\"  x", "a, b", 8},  // the follower lies behind the closing quote
      {"  \"q\"\t\n", "q", 7},
      {"\"open, \" ,", "open, ", 9},
      {"\"unclosed, to the end  ", "unclosed, to the end  ", 23},
      {"\"\"", "", 2},
  };
  for (const ScanCase& c : cases) {
    ScannedValue scanned = scanTextValue(c.text);
    EXPECT_EQ(scanned.value, c.value) << c.text;
    EXPECT_EQ(scanned.follower, c.follower) << c.text;
  }
}

TEST(Texts, JoinAndOneCharacterKeepTheirLimits) {
  // A result of exactly maxTextLength characters is allowed; one more raises 5.
  EXPECT_EQ(errorRaisedBy([] { join(Text(maxTextLength - 1, 'a'), "b"); }), 0);
  EXPECT_EQ(errorRaisedBy([] { join(Text(maxTextLength, 'a'), "b"); }), 5);
  EXPECT_EQ(errorRaisedBy([] { oneCharacter(-1); }), 5);
  EXPECT_EQ(errorRaisedBy([] { oneCharacter(256); }), 5);
  Text nul;
  EXPECT_EQ(errorRaisedBy([&] { nul = oneCharacter(0); }), 0);
  // Code 0 is a character like the others, so the text has length one and is not empty.
  EXPECT_EQ(nul.size(), 1u);
  EXPECT_EQ(codeAt(nul, 0), 0u);
  Text last;
  EXPECT_EQ(errorRaisedBy([&] { last = oneCharacter(255); }), 0);
  EXPECT_EQ(last, Text(1, '\xFF'));
}

}  // namespace
