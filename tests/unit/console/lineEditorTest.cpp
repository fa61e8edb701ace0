/*
 * Drives the line editor with keys, one at a time, and checks the text, position and insert mode
 * it ends with. Most tests are tables of cases: a starting editor and its keys go through run,
 * which feeds them to applyKey and tallies the outcomes, and the test compares the result with the
 * row. Word moves, refusals and groups of characters call the editor directly, because they look
 * at it between steps. The symbol cases start one stage earlier, from terminal bytes that the key
 * decoder turns into keys. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/keyDecoder.hpp"
#include "console/lineEditor.hpp"

namespace {

// A key without a character is two characters long: a zero, then the scan code. The leading zero
// keeps extended(75), which is Left, apart from the letter K, whose character code is also 75.
KeyCode extended(int scan) { return KeyCode{'\0', static_cast<char>(scan)}; }
// The parentheses matter: they ask for one copy of the character. Braces, as in extended, would
// make a two-character key out of the 1 and the code.
KeyCode control(int code) { return KeyCode(1, static_cast<char>(code)); }

// These constants must stay above editCases: globals in one file are initialized from top to
// bottom, and the table copies their values.
const KeyCode enter = control(13);
const KeyCode escape = control(27);
const KeyCode backspace = control(8);
const KeyCode tab = control(9);
const KeyCode del = extended(83);
const KeyCode left = extended(75);
const KeyCode right = extended(77);
const KeyCode home = extended(71);
const KeyCode end = extended(79);
const KeyCode ins = extended(82);
const KeyCode ctrlLeft = extended(115);
const KeyCode ctrlRight = extended(116);
const KeyCode ctrlEnd = extended(117);

// Each character of the text as its own key.
std::vector<KeyCode> typed(const std::string& text) {
  std::vector<KeyCode> keys;
  for (char c : text) keys.push_back(KeyCode(1, c));
  return keys;
}

// The left operand is taken by value, so the keys are appended to a copy and the caller's vector
// stays as it was. A braced list cannot stand beside a plus sign, so callers have to spell out the
// vector type on the right.
std::vector<KeyCode> operator+(std::vector<KeyCode> keys, const std::vector<KeyCode>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The editor after the last key, with a count of refused and of ignored keys. The two flags record
// that Enter or a break key came at some point, not that it came last.
struct Outcome {
  LineEditor editor;
  int beeps = 0;
  int ignored = 0;
  bool accepted = false;
  bool broke = false;
};

// The editor is a copy, so a table row's start value can be used again. The loop does not stop at
// Enter or a break key: keys listed after one would still be applied.
Outcome run(LineEditor editor, const std::vector<KeyCode>& keys) {
  Outcome outcome;
  for (const KeyCode& key : keys) {
    switch (applyKey(editor, key)) {
      case EditOutcome::refused: ++outcome.beeps; break;
      case EditOutcome::ignored: ++outcome.ignored; break;
      case EditOutcome::accepted: outcome.accepted = true; break;
      case EditOutcome::breakKey: outcome.broke = true; break;
      // An ordinary edit leaves no tally; it shows only in the editor's own state.
      case EditOutcome::edited: break;
    }
  }
  outcome.editor = editor;
  return outcome;
}

// The expected position is an offset from 0 up to the line's length, where the length means behind
// the last character. Rows that leave out beeps expect none.
struct EditCase {
  const char* name;
  LineEditor start;
  std::vector<KeyCode> keys;
  std::string line;
  std::size_t position;
  bool insertMode;
  int beeps = 0;
};

// A line "abcdef" with the position before 'c', in overwrite or insert mode.
LineEditor at2(bool insertMode = false) { return LineEditor{"abcdef", 2, insertMode}; }

// Many rows start in insert mode to show which keys end it: moves, Esc and the erasing keys do,
// while typing, Tab, Backspace and Del keep it. Tab fills up to the next multiple of 8: from 3 it
// types 5 blanks. From 1 in overwrite mode its 7 blanks replace "bcdefgh", which leaves "ij" at
// position 8.
const std::vector<EditCase> editCases = {
    {"typing extends an empty line", {}, typed("hello"), "hello", 5, false},
    {"overwrite replaces", at2(), typed("XY"), "abXYef", 4, false},
    {"overwrite runs past the end", at2(), typed("XYZWV"), "abXYZWV", 7, false},
    {"insert moves the rest right", at2(true), typed("XY"), "abXYcdef", 4, true},
    {"Ins toggles", {}, {ins}, "", 0, true},
    {"Ctrl+R toggles back", LineEditor{"", 0, true}, {control(18)}, "", 0, false},
    {"listed control characters are typed",
     {},
     {control(1), control(4), control(15), control(16), control(17), control(19), control(22),
      control(26)},
     "\x01\x04\x0f\x10\x11\x13\x16\x1a",
     8,
     false},
    {"codes 127 and 255 are typed", {}, {control(127), control(255)}, "\x7f\xff", 2, false},

    {"Esc erases the line", at2(true), {escape}, "", 0, false},
    {"Ctrl+U erases the line", at2(true), {control(21)}, "", 0, false},
    {"Ctrl+End erases to the end", at2(true), {ctrlEnd}, "ab", 2, false},
    {"Ctrl+E erases to the end", at2(), {control(5)}, "ab", 2, false},

    {"Backspace deletes before", at2(true), {backspace}, "acdef", 1, true},
    {"Backspace at 0 deletes the first character",
     LineEditor{"abc", 0, false},
     {backspace},
     "bc",
     0,
     false},
    {"Backspace on an empty line", {}, {backspace}, "", 0, false},
    {"Del deletes at the position", at2(true), {del}, "abdef", 2, true},
    {"Del at the end does nothing", LineEditor{"abc", 3, false}, {del}, "abc", 3, false},

    {"Left", at2(true), {left}, "abcdef", 1, false},
    {"Ctrl+] is Left", at2(), {control(29)}, "abcdef", 1, false},
    {"Left at 0 stays", LineEditor{"ab", 0, true}, {left}, "ab", 0, false},
    {"Right", at2(true), {right}, "abcdef", 3, false},
    {"Ctrl+\\ is Right", at2(), {control(28)}, "abcdef", 3, false},
    {"Right at the end types a blank", LineEditor{"ab", 2, true}, {right}, "ab ", 3, false},
    {"Home", at2(true), {home}, "abcdef", 0, false},
    {"Ctrl+K is Home", at2(), {control(11)}, "abcdef", 0, false},
    {"End", at2(true), {end}, "abcdef", 6, false},
    {"Ctrl+N is End", at2(), {control(14)}, "abcdef", 6, false},
    {"Ctrl+J changes nothing but the mode", at2(true), {control(10)}, "abcdef", 2, false},

    {"Tab from 0 types 8 blanks", {}, {tab}, "        ", 8, false},
    {"Tab reaches the next multiple of 8",
     LineEditor{"abc", 3, false},
     {tab},
     "abc     ",
     8,
     false},
    {"Tab at a multiple of 8 types 8",
     LineEditor{"abcdefgh", 8, false},
     {tab},
     "abcdefgh        ",
     16,
     false},
    {"Tab overwrites", LineEditor{"abcdefghij", 1, false}, {tab}, "a       ij", 8, false},
    {"Tab inserts", LineEditor{"abcdefghij", 1, true}, {tab}, "a       bcdefghij", 8, true},

    {"keys refused with a beep",
     at2(true),
     {extended(72),  extended(80),  control(30),   control(31),   extended(119), control(12),
      control(7),    extended(73),  extended(81),  extended(132), extended(118), extended(15),
      extended(16),  extended(50),  extended(120), extended(131), extended(84),  extended(113),
      extended(135), extended(140), extended(114), extended(3)},
     "abcdef",
     2,
     true,
     22},
    {"keys ignored silently",
     at2(true),
     {extended(59), extended(68), extended(133), extended(134), control(20)},
     "abcdef",
     2,
     true},
};

TEST(LineEditor, KeysChangeTheLineAsTheCommandTableSays) {
  for (const EditCase& c : editCases) {
    Outcome outcome = run(c.start, c.keys);
    // Expectations rather than assertions, so that a failing row does not hide the ones after it;
    // the name tells which row it was.
    EXPECT_EQ(outcome.editor.line, c.line) << c.name;
    EXPECT_EQ(outcome.editor.position, c.position) << c.name;
    EXPECT_EQ(outcome.editor.insertMode, c.insertMode) << c.name;
    EXPECT_EQ(outcome.beeps, c.beeps) << c.name;
  }
}

// The table above compares beeps but not the ignored count, so a key that edited nothing yet
// reported an edit would pass there. Here each of the five keys has to report itself as ignored.
// Note that control(0) is a single zero character, unlike extended(0), which is a break key.
TEST(LineEditor, IgnoredKeysAreNotBeeps) {
  Outcome outcome =
      run(at2(), {extended(59), extended(134), control(20), extended(200), control(0)});
  EXPECT_EQ(outcome.ignored, 5);
  EXPECT_EQ(outcome.beeps, 0);
}

// Home and Right put the position at 1 and Ins turns insert mode on. Enter must then return all
// eleven characters, not just the part before the position, and switch insert mode off again.
TEST(LineEditor, EnterAcceptsTheWholeLineFromAnyPosition) {
  Outcome outcome = run({}, typed("hello world") + std::vector<KeyCode>{home, right, ins, enter});
  EXPECT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.editor.line, "hello world");
  EXPECT_FALSE(outcome.editor.insertMode);
}

// Starting at 2 in insert mode makes both effects visible: the position goes to 6, the line's
// length, and the mode ends. The text must survive.
TEST(LineEditor, BreakKeysMoveToTheEnd) {
  for (const KeyCode& key : {control(3), extended(0)}) {
    Outcome outcome = run(at2(true), {key});
    EXPECT_TRUE(outcome.broke);
    EXPECT_EQ(outcome.editor.position, 6u);
    EXPECT_FALSE(outcome.editor.insertMode);
    EXPECT_EQ(outcome.editor.line, "abcdef");
  }
}

// One starting offset and the offsets where a word move to the left and to the right should land.
struct WordCase {
  std::size_t from;
  std::size_t wordLeft;
  std::size_t wordRight;
};

struct WordLine {
  Text line;
  std::vector<WordCase> cases;
};

// A move left from inside a word stops at that word's own start: from 12 to 10. From a word's
// start it goes to the previous one: from 10 to 8, since the underscore at 9 separates. With no
// word further on, a move right goes to the line's end, as from 15 to 19, and a move left goes to
// 0.
TEST(LineEditor, WordMovesStopAtTheStartsOfWords) {
  // Words are runs of digits and letters; everything else separates them.
  const std::vector<WordLine> lines = {
      {"  ab1, -x_Yz9  end.",
       // 0123456789012345678
       {{0, 0, 2},
        {1, 0, 2},
        {2, 0, 8},
        {3, 2, 8},
        {5, 2, 8},
        {7, 2, 8},
        {8, 2, 10},
        {9, 8, 10},
        {10, 8, 15},
        {12, 10, 15},
        {15, 10, 19},
        {17, 15, 19},
        {19, 15, 19}}},
      // A word at the line's start: the move left goes to the line's first column.
      {"cd x", {{0, 0, 3}, {1, 0, 3}, {2, 0, 3}, {3, 0, 4}, {4, 3, 4}}},
  };
  for (const WordLine& w : lines) {
    for (const WordCase& c : w.cases) {
      SCOPED_TRACE("\"" + w.line + "\" from " + std::to_string(c.from));
      // Insert mode starts on so that the first move can be seen to end it.
      LineEditor editor{w.line, c.from, true};
      applyKey(editor, ctrlLeft);
      EXPECT_EQ(editor.position, c.wordLeft) << "Ctrl+Left";
      EXPECT_FALSE(editor.insertMode);
      // Each move changes the position, so it is put back before the next key is tried from the
      // same place.
      editor.position = c.from;
      applyKey(editor, control(2));
      EXPECT_EQ(editor.position, c.wordLeft) << "Ctrl+B";
      editor.position = c.from;
      applyKey(editor, ctrlRight);
      EXPECT_EQ(editor.position, c.wordRight) << "Ctrl+Right";
      editor.position = c.from;
      applyKey(editor, control(6));
      EXPECT_EQ(editor.position, c.wordRight) << "Ctrl+F";
    }
  }
}

// Only the length of the line is compared, not its text; the tests below check the contents.
struct LimitCase {
  const char* name;
  LineEditor start;
  KeyCode key;
  std::size_t length;
  std::size_t position;
  int beeps;
};

// The limit is on the resulting length, not on the position: a full line still takes overwriting,
// and the position may be 255, behind the last character. Tab in overwrite mode from 240 ends at
// 248 and fits, but from 250 the next stop is 256, so it is refused and nothing moves.
TEST(LineEditor, TheLineNeverPasses255Characters) {
  const Text full(255, 'x');
  const Text almost(254, 'x');
  const std::vector<LimitCase> cases = {
      {"256th character in overwrite mode", {full, 255, false}, "a", 255, 255, 1},
      {"256th character in insert mode", {full, 10, true}, "a", 255, 10, 1},
      {"overwriting in a full line", {full, 10, false}, "a", 255, 11, 0},
      {"overwriting the last character", {full, 254, false}, "a", 255, 255, 0},
      {"the 255th character", {almost, 254, true}, "a", 255, 255, 0},
      {"Right at the end of a full line", {full, 255, false}, right, 255, 255, 1},
      {"Tab that would pass the end", {almost, 248, true}, tab, 254, 248, 1},
      {"Tab overwriting inside a full line", {full, 240, false}, tab, 255, 248, 0},
      {"Tab overwriting past the end of a full line", {full, 250, false}, tab, 255, 250, 1},
      {"Tab to the last stop before the limit", {Text(247, 'x'), 247, false}, tab, 248, 248, 0},
      {"Tab from 248 would reach 256", {full, 248, false}, tab, 255, 248, 1},
  };
  for (const LimitCase& c : cases) {
    Outcome outcome = run(c.start, {c.key});
    EXPECT_EQ(outcome.editor.line.size(), c.length) << c.name;
    EXPECT_EQ(outcome.editor.position, c.position) << c.name;
    EXPECT_EQ(outcome.beeps, c.beeps) << c.name;
  }
}

// Tab from 3 inserts 5 blanks, and 251 + 5 is 256, one too many. The text and position are checked
// to show that no blank went in before the refusal.
TEST(LineEditor, ARefusedKeyLeavesTheLineAsItWas) {
  LineEditor editor{Text(251, 'x'), 3, true};
  EXPECT_EQ(applyKey(editor, tab), EditOutcome::refused);
  EXPECT_EQ(editor.line, Text(251, 'x'));
  EXPECT_EQ(editor.position, 3u);
}

// At the end of 250 characters, six more would make 256 and five make exactly 255. The same editor
// serves both calls, which works only if the refusal left it untouched.
TEST(LineEditor, AGroupOfCharactersIsTakenOrRefusedWhole) {
  LineEditor editor{Text(250, 'x'), 250, false};
  EXPECT_EQ(typeCharacters(editor, "abcdef"), EditOutcome::refused);
  EXPECT_EQ(editor.line, Text(250, 'x'));
  EXPECT_EQ(typeCharacters(editor, "abcde"), EditOutcome::edited);
  EXPECT_EQ(editor.line, Text(250, 'x') + "abcde");

  // Overwriting inside a full line does not lengthen it: 100 + 16 puts the position at 116 and
  // leaves 139 of the old characters.
  LineEditor overwriting{Text(255, 'x'), 100, false};
  EXPECT_EQ(typeCharacters(overwriting, Text(16, 'y')), EditOutcome::edited);
  EXPECT_EQ(overwriting.line, Text(100, 'x') + Text(16, 'y') + Text(139, 'x'));
  EXPECT_EQ(overwriting.position, 116u);
}

// A symbol that is dropped has "abcdef" in both results.
struct SymbolCase {
  const char* symbol;       // as the terminal sends it, in UTF-8
  std::string overwritten;  // "abcdef" typed over at position 2
  std::string inserted;     // "abcdef" with the symbol inserted at position 2
};

// The keys that the terminal's bytes become, as the keyboard hands them to the editor.
std::vector<KeyCode> keysOfTerminalBytes(const std::string& bytes) {
  KeyDecoder decoder;
  std::deque<BiosKey> decoded;
  std::optional<CursorReport> report;
  decodeKeys(decoder, bytes, true, decoded, report);
  std::vector<KeyCode> keys;
  for (BiosKey key : decoded) {
    // A character of zero marks a key known by its scan code alone, so it takes the two-character
    // form. Any other becomes a one-character key, just as typed makes them.
    keys.push_back(key.character != 0 ? KeyCode(1, static_cast<char>(key.character))
                                      : extended(key.scanCode));
  }
  return keys;
}

// If the section sign reached the editor as code 21, it would erase the line, so an unchanged
// "abcdef" proves the drop. The expected strings are split after each hex escape because c, d, e
// and f are hex digits too and would be read as part of it.
TEST(LineEditor, ASymbolTypedAsUtf8IsNoCommand) {
  // Symbols whose codes are commands are dropped: the section sign (21, Ctrl+U), the left arrow
  // (27, Esc), the note (13, Enter), the inverse bullet (8, Backspace), the circle (9, Tab), the
  // heart (3, Ctrl+C) and the up-down arrow (18, Ctrl+R). The others go in as characters.
  const std::vector<SymbolCase> cases = {
      {"\u00a7", "abcdef", "abcdef"},
      {"\u2190", "abcdef", "abcdef"},
      {"\u266a", "abcdef", "abcdef"},
      {"\u25d8", "abcdef", "abcdef"},
      {"\u25cb", "abcdef", "abcdef"},
      {"\u2665", "abcdef", "abcdef"},
      {"\u2195", "abcdef", "abcdef"},
      {"\u263a",
       "ab\x01"
       "def",
       "ab\x01"
       "cdef"},
      {"\u203c",
       "ab\x13"
       "def",
       "ab\x13"
       "cdef"},
      {"\u2192",
       "ab\x1a"
       "def",
       "ab\x1a"
       "cdef"},
      {"\u00e9",
       "ab\x82"
       "def",
       "ab\x82"
       "cdef"},
  };
  for (const SymbolCase& c : cases) {
    for (bool insertMode : {false, true}) {
      SCOPED_TRACE(std::string(c.symbol) + (insertMode ? " inserted" : " overwriting"));
      Outcome outcome = run(at2(insertMode), keysOfTerminalBytes(c.symbol));
      const std::string& line = insertMode ? c.inserted : c.overwritten;
      EXPECT_EQ(outcome.editor.line, line);
      // An unchanged line means the symbol was dropped and the position stays at 2; otherwise one
      // character went in and it is 3, in either mode.
      EXPECT_EQ(outcome.editor.position, line == "abcdef" ? 2u : 3u);
      EXPECT_EQ(outcome.editor.insertMode, insertMode);
      EXPECT_FALSE(outcome.accepted);
      EXPECT_FALSE(outcome.broke);
      EXPECT_EQ(outcome.beeps, 0);
    }
  }
}

}  // namespace
