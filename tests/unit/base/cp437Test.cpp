// The PC character set against the host's UTF-8: a DOS text as host text, and a host text as DOS
// codes, with one question mark for each character that has no code and each byte that starts
// no character.
#include <gtest/gtest.h>

#include <string>

#include "base/cp437.hpp"

namespace {

// U+1F600 and U+1F601, four bytes each, and a small a diaeresis (0x84 in code page 437).
const std::string grin = "\xF0\x9F\x98\x80";
const std::string beam = "\xF0\x9F\x98\x81";
const std::string smallUmlaut = "\xC3\xA4";
// A byte that starts no character.
const std::string stray = "\xFF";

}  // namespace

TEST(Cp437, ADosTextGoesToTheHostAsUtf8WithTheCodesBelow128AsTheyAre) {
  struct Case {
    Text dos;
    std::string host;
  };
  // 0x82 is e acute, 0x8E A diaeresis in code page 437.
  const Case cases[] = {
      {"caf\x82", "caf\xC3\xA9"},
      {"\x8E"
       "rger",
       "\xC3\x84rger"},
      {"plain.txt", "plain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.dos));
    EXPECT_EQ(hostTextOf(c.dos), c.host);
  }
}

TEST(Cp437, AHostTextGetsACodeForEachCharacterAndAQuestionMarkForOneWithout) {
  struct Case {
    std::string host;
    Text dos;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\x82"},
      {"\xE2\x82\xAC", "?"},  // the euro sign has no code page 437 code
      {"a\xFF"
       "b",
       "a?b"},  // a byte that is no UTF-8
      {"a" + grin + "b", "a?b"},
      {grin + beam, "??"},
      {"a" + stray + "b", "a?b"},
      {grin.substr(0, 3) + "b", "???b"},
      {smallUmlaut + grin, "\x84?"},
      // One character each: the first and last of every length, and the last there is.
      {"\xC2\x80|\xDF\xBF|\xE0\xA0\x80|\xEF\xBF\xBF|\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF",
       "?|?|?|?|?|?"},
      // No character: a form too long, a surrogate, beyond the last, no lead byte.
      {"\xC0\x80|\xE0\x9F\xBF|\xED\xA0\x80|\xF0\x8F\xBF\xBF|\xF4\x90\x80\x80|\xF5\x80",
       "??|???|???|????|????|??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.host));
    bool exact = false;
    EXPECT_EQ(dosTextOf(c.host, &exact), c.dos);
    EXPECT_EQ(exact, c.dos.find('?') == Text::npos);
  }
}
