/*
 * Runs inputLine against a scripted keyboard and checks what it leaves on an 80-column screen.
 * Each test queues its keys first, as inputLine returns only after an accepted line, then compares
 * screen rows, the final cursor and the cursor noted in keys.waits at the waits for a key. Keys
 * that are typed or pressed come one to a wait, so waits[i] shows the state after i keys; a burst
 * makes several keys available at one wait.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "console/inputLine.hpp"
#include "console/redirectedOutput.hpp"
#include "support/lineInputFeed.hpp"

namespace {

using InputLineScreen = LineInputTest;

// Enter pressed as this key ends a line just as "\r" in typed text does.
const KeyCode enter = controlKey(13);
const KeyCode home = extendedKey(71);
const KeyCode left = extendedKey(75);
const KeyCode right = extendedKey(77);
const KeyCode ins = extendedKey(82);
const KeyCode del = extendedKey(83);

// screenRow gives the full 80 cells, so expected rows are padded: a question of 29 characters with
// its "? ", one typed letter and 50 blanks.
std::string blanks(std::size_t count) { return std::string(count, ' '); }

TEST_F(InputLineScreen, TheQuestionFollowsThePromptAndTheLineFollowsThat) {
  keys.type("Y\r");
  inputLine("Would You Like To Abort Now", LineInputFeed::beforeKeyWait);
  EXPECT_EQ(screenRow(1), "Would You Like To Abort Now? Y" + blanks(50));
  EXPECT_EQ(textScreen().cursorRow, 2);
  EXPECT_EQ(textScreen().cursorColumn, 1);
}

// From column 70 to 80 there is room for 11 characters, so the prompt breaks inside a word after
// "Enter The T".
TEST_F(InputLineScreen, APromptThatDoesNotFitContinuesOnTheNextRow) {
  moveCursor(1, 70);
  keys.type("x\r");
  inputLine("Enter The Time For The Event.", LineInputFeed::beforeKeyWait);
  EXPECT_EQ(screenRow(1).substr(69), "Enter The T");
  EXPECT_EQ(screenRow(2), "ime For The Event.? x" + blanks(59));
}

TEST_F(InputLineScreen, APromptThatEndsInTheLastColumnPutsTheLineOnTheNextRow) {
  keys.type("ab\r");
  inputLine(std::string(78, 'p'), LineInputFeed::beforeKeyWait);
  EXPECT_EQ(screenRow(1), std::string(78, 'p') + "? ");
  EXPECT_EQ(screenRow(2), "ab" + blanks(78));
  // The first wait comes before a key is typed, so the cursor must have moved to row 2 because of
  // the prompt alone.
  EXPECT_EQ(keys.waits.front().row, 2);
  EXPECT_EQ(keys.waits.front().column, 1);
  EXPECT_EQ(textScreen().cursorRow, 3);
}

// "Q? " takes three columns, so the first wait is at column 4 and the two letters move it to 6.
// Ins changes only the shape; Left moves back to 5 and also ends insert mode. The cursor is hidden
// again once the line is done.
TEST_F(InputLineScreen, TheCursorWaitsAtThePositionInTheModesShape) {
  keys.type("ab");
  keys.press({ins, left, enter});
  inputLine("Q", LineInputFeed::beforeKeyWait);
  ASSERT_EQ(keys.waits.size(), 5u);
  const int columns[] = {4, 5, 6, 6, 5};
  const CursorShape shapes[] = {CursorShape::normal, CursorShape::normal, CursorShape::normal,
                                CursorShape::insert, CursorShape::normal};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(keys.waits[i].row, 1) << i;
    EXPECT_EQ(keys.waits[i].column, columns[i]) << i;
    EXPECT_TRUE(keys.waits[i].shown) << i;
    EXPECT_EQ(keys.waits[i].shape, shapes[i]) << i;
  }
  EXPECT_FALSE(textScreen().cursorShown);
}

TEST_F(InputLineScreen, ALongLineContinuesOnTheNextRowAndTheCursorFollows) {
  // "Q? " and 77 characters fill row 1; the position behind them is column 1 of row 2.
  keys.type(std::string(77, 'a'));
  keys.press({left, right, right, enter});
  inputLine("Q", LineInputFeed::beforeKeyWait);
  ASSERT_EQ(keys.waits.size(), 81u);
  EXPECT_EQ(keys.waits[77].row, 2);
  EXPECT_EQ(keys.waits[77].column, 1);
  EXPECT_EQ(keys.waits[78].row, 1);  // Left from column 1 goes to column 80 of the row above
  EXPECT_EQ(keys.waits[78].column, 80);
  EXPECT_EQ(keys.waits[79].row, 2);  // and Right from column 80 to column 1 of the row below
  EXPECT_EQ(keys.waits[79].column, 1);
  EXPECT_EQ(keys.waits[80].column, 2);  // Right at the end typed a blank
  EXPECT_EQ(screenRow(1), "Q? " + std::string(77, 'a'));
  // The typed blank cannot be told from an empty cell here; only the cursor's move to column 2
  // shows it.
  EXPECT_EQ(screenRow(2), blanks(80));
}

// Enter goes to the row below the cursor, not below the whole line: from row 5 to row 6, where the
// remaining 23 characters stay on the screen.
TEST_F(InputLineScreen, EnterOnTheFirstRowOfALongLineEndsThatRow) {
  moveCursor(5, 1);
  keys.type(std::string(100, 'a'));
  keys.press({home, enter});
  inputLine("Q", LineInputFeed::beforeKeyWait);
  EXPECT_EQ(screenRow(5), "Q? " + std::string(77, 'a'));
  EXPECT_EQ(screenRow(6), std::string(23, 'a') + blanks(57));
  EXPECT_EQ(textScreen().cursorRow, 6);
  EXPECT_EQ(textScreen().cursorColumn, 1);
}

// Row 24 is the bottom of the scrolling region. When the line outgrows it, everything moves up one
// row, so the line now starts on row 23, and Home must go there. The b then replaces the first a,
// which leaves 76 of the 77 on that row.
TEST_F(InputLineScreen, ALineThatScrollsTheScreenKeepsItsStartPlace) {
  moveCursor(23, 1);
  printText("above");
  moveCursor(24, 1);
  keys.type(std::string(100, 'a'));
  keys.press({home});
  keys.type("b");
  keys.press({enter});
  inputLine("Q", LineInputFeed::beforeKeyWait);
  EXPECT_EQ(screenRow(22).substr(0, 5), "above");
  EXPECT_EQ(screenRow(23), "Q? b" + std::string(76, 'a'));
  EXPECT_EQ(screenRow(24), std::string(23, 'a') + blanks(57));
  EXPECT_EQ(keys.waits.back().row, 23);
  EXPECT_EQ(keys.waits.back().column, 5);
  EXPECT_EQ(textScreen().cursorRow, 24);
}

// The line's first 77 characters stay on row 25 and the other 23 stand above them on row 24, so
// Home and End move between the rows in the reverse of the usual order.
TEST_F(InputLineScreen, ALineStartedOnTheLastRowContinuesInTheRegion) {
  // Row 25 never scrolls: the line's next piece goes to the bottom row of the region.
  moveCursor(25, 1);
  keys.type(std::string(100, 'a'));
  keys.press({home});
  keys.type("b");
  keys.press({extendedKey(79), enter});
  inputLine("Q", LineInputFeed::beforeKeyWait);
  // Waits 0 to 99 precede the letters, 100 precedes Home, 101 the b, 102 End and 103 Enter.
  EXPECT_EQ(keys.waits[100].row, 24);  // behind the line
  EXPECT_EQ(keys.waits[100].column, 24);
  EXPECT_EQ(keys.waits[102].row, 25);  // behind the b typed at Home
  EXPECT_EQ(keys.waits[102].column, 5);
  EXPECT_EQ(keys.waits[103].row, 24);  // End
  EXPECT_EQ(keys.waits[103].column, 24);
  // Enter's line end on the bottom row of the region scrolls the line's second piece up a row.
  EXPECT_EQ(screenRow(25), "Q? b" + std::string(76, 'a'));
  EXPECT_EQ(screenRow(23).substr(0, 24), std::string(23, 'a') + " ");
  EXPECT_EQ(screenRow(24), blanks(80));
}

// The 90 letters reach 13 cells into row 2, and the two deletions pull that back to 11. Key 27
// then empties the line, so the result holds only what is typed after it, and no old letter may
// remain on either row.
TEST_F(InputLineScreen, CellsThatTheLineNoLongerCoversAreBlanked) {
  keys.type(std::string(90, 'a'));
  keys.press({home, del, del});
  keys.press({controlKey(27)});
  keys.type("xyz");
  keys.press({home, del, enter});
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "yz");
  EXPECT_EQ(screenRow(1), "Q? yz" + blanks(75));
  EXPECT_EQ(screenRow(2), blanks(80));
}

// One call takes both lines: the text with the comma is refused, the question is printed again,
// and only the second line is returned.
TEST_F(InputLineScreen, ARefusedLineIsFollowedByAnEmptyRowAndRedoFromStart) {
  keys.type("hello, world\rok\r");
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "ok");
  EXPECT_EQ(screenRow(1), "Q? hello, world" + blanks(65));
  EXPECT_EQ(screenRow(2), blanks(80));
  EXPECT_EQ(screenRow(3), "Redo from start" + blanks(65));
  EXPECT_EQ(screenRow(4), "Q? ok" + blanks(75));
  EXPECT_EQ(textScreen().cursorRow, 5);
}

TEST_F(InputLineScreen, WaitingCharactersAreTakenSixteenAtATime) {
  keys.burst(std::vector<KeyCode>(20, "a"));
  keys.press({enter});
  // All 20 letters arrive although only 16 were on the screen at the second wait.
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), std::string(20, 'a'));
  // One wait before the burst and one after its first 16 keys; the other 4 still wait then, and
  // Enter, typed at that wait, joins them.
  ASSERT_EQ(keys.waits.size(), 2u);
  EXPECT_EQ(keys.waits[1].column, 4 + 16);
}

// The 25 groups make 250 characters. Sixteen more would make 266, so no b is taken, not even those
// that would fit; the five c bring the line to 255 and are accepted.
TEST_F(InputLineScreen, AGroupThatWouldPassTheLimitIsRefusedWhole) {
  framesToOutput();
  for (int i = 0; i < 25; ++i) keys.burst(std::vector<KeyCode>(10, "a"));
  keys.burst(std::vector<KeyCode>(16, "b"));
  keys.burst(std::vector<KeyCode>(5, "c"));
  keys.press({enter});
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), std::string(250, 'a') + "ccccc");
  const std::string& shown = terminalShown();
  // The refused group rings the bell once, not once for each of its characters.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 1);
}

// The group a, b, c is taken first, then Left puts the cursor on the c, d replaces it and e
// follows. Were Left lost, the result would be "abcde".
TEST_F(InputLineScreen, AKeyOtherThanACharacterEndsTheGroupAndIsKept) {
  keys.burst({"a", "b", "c", left, "d", "e", enter});
  EXPECT_EQ(inputLine("Q", LineInputFeed::beforeKeyWait), "abde");
  // The blank after the text shows that no cell of an earlier state is left behind.
  EXPECT_EQ(screenRow(1).substr(0, 8), "Q? abde ");
}

}  // namespace
