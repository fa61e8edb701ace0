/*
 * Checks the text that goes into title and notification sequences, then the sequences themselves.
 * The first two tests run sequenceFieldText over a table and over all 256 one-byte inputs,
 * decoding each result back to characters. The last test compares the appending functions byte for
 * byte with the expected strings, including how tmux and GNU screen wrap a sequence meant for the
 * terminal around them.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/cp437.hpp"
#include "console/terminalSequences.hpp"

namespace {

// Whether a character may stand in a field of an operating system command: no C0, DEL or C1.
bool printable(char32_t glyph) {
  // The test is on the decoded character, not on its bytes: a UTF-8 continuation byte such as 0x80
  // inside U+2500 is harmless, while the character U+0080 is a control.
  return glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph <= 0x9F);
}

}  // namespace

// The field of a title or a notification: a schedule's code page 437 bytes in UTF-8, without the
// bytes that a terminal would take as controls, cut whole characters at a time.
TEST(SequenceFieldText, LeavesOutControlsConvertsThePcCharactersAndCutsAtACharactersEnd) {
  // The limit counts bytes of the UTF-8 result, not characters read. "ab" and 0xC4 are three bytes
  // in but 2 + 3 = 5 out, so limit 4 gives "ab" and limit 5 keeps the line character.
  const struct {
    const char* what;
    Text dosText;
    std::size_t limit;
    // OSC 777 separates its fields by semicolons, so one inside a field has to become a comma.
    bool semicolonsReplaced;
    std::string field;
  } cases[] = {
      {"plain text", "echo hi", 200, false, "echo hi"},
      {"ESC and BEL of a title sequence", "a\033]0;x\007b", 200, false, "a]0;xb"},
      {"the same in OSC 777's fields", "a\033]0;x\007b", 200, true, "a]0,xb"},
      {"tab, CR, LF, NUL and DEL", Text("a\tb\r\nc\0d\177e", 10), 200, false, "abcde"},
      {"0x80 to 0x9F are letters of the PC", "\x80\x9b\x9f", 200, false, "\u00C7\u00A2\u0192"},
      {"a box line of three bytes", "\xC4", 200, false, "\u2500"},
      {"255, the PC's no-break space", "\xFF", 200, false, "\u00A0"},
      {"cut after the limit's byte", "abcdefg", 5, false, "abcde"},
      {"a character that would cross the limit is left out", "ab\xC4", 4, false, "ab"},
      {"one that ends at the limit stays", "ab\xC4", 5, false, "ab\u2500"},
      {"nothing after a character left out",
       "a\xC4"
       "b",
       2, false, "a"},
      {"controls take no room", "\033\033\033abc", 3, false, "abc"},
      {"no room", "abc", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sequenceFieldText(c.dosText, c.limit, c.semicolonsReplaced), c.field);
  }
}

TEST(SequenceFieldText, NoCodeOfThePcBecomesAControlOrASemicolonWhereOneWouldEndTheField) {
  for (unsigned code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    // One character stays far below 200 bytes, so an empty field can only mean that the code was
    // left out, not that it was cut.
    std::string field = sequenceFieldText(Text(1, static_cast<char>(code)), 200, true);
    EXPECT_EQ(field.find(';'), std::string::npos);
    for (std::string_view rest = field; !rest.empty();) {
      Utf8Character character = decodeUtf8(rest);
      // ASSERT leaves the test here, so the loop never advances by the length of a broken
      // character.
      ASSERT_EQ(character.state, Utf8Character::complete);
      EXPECT_TRUE(printable(character.glyph)) << static_cast<unsigned>(character.glyph);
      rest.remove_prefix(character.length);
    }
    bool control = code < 32 || code == 127;
    EXPECT_EQ(field.empty(), control);
  }
}

// The sequences that carry a title and a notification, and the pass-through of tmux and GNU
// screen, byte for byte.
TEST(TerminalSequences, TitlesNotificationsAndPassThroughsAreSpelledAsTheTerminalsTakeThem) {
  std::string out;
  appendWindowTitle(out, "Tarnwick 12:00:00 in 0:00:05");
  EXPECT_EQ(out, "\033]2;Tarnwick 12:00:00 in 0:00:05\033\\");
  EXPECT_EQ(saveTitle(), "\033[22;0t");
  EXPECT_EQ(restoreTitle(), "\033[23;0t");

  // A pass-through ends at the first ESC backslash. The tmux case therefore doubles both ESCs of
  // its payload before adding its own end, while the GNU screen case carries a payload ended by
  // BEL.
  const struct {
    const char* what;
    void (*append)(std::string&);
    std::string bytes;
  } cases[] = {
      {"OSC 9", [](std::string& o) { appendNotification9(o, "Tarnwick: hi"); },
       "\033]9;Tarnwick: hi\a"},
      {"OSC 777", [](std::string& o) { appendNotification777(o, "Tarnwick", "body", false); },
       "\033]777;notify;Tarnwick;body\033\\"},
      {"OSC 777 ended by BEL", [](std::string& o) { appendNotification777(o, "T", "b", true); },
       "\033]777;notify;T;b\a"},
      {"tmux, each ESC doubled",
       [](std::string& o) { appendTmuxPassthrough(o, "\033]777;notify;T;b\033\\"); },
       "\033Ptmux;\033\033]777;notify;T;b\033\033\\\033\\"},
      {"GNU screen", [](std::string& o) { appendScreenPassthrough(o, "\033]9;x\a"); },
       "\033P\033]9;x\a\033\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Text already in the string shows that the functions append and do not overwrite.
    std::string appended = "before";
    c.append(appended);
    EXPECT_EQ(appended, "before" + c.bytes);
  }
}
