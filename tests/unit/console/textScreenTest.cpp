/*
 * Drives the text screen model through its printing and cursor functions and reads cells, cursor
 * and flags back from the shared state that textScreen() gives. Rows and columns count from 1.
 * Rows 1 to 24 form the region that scrolls, and row 25 stays in place. Column 81 means that the
 * last column has been written and the wrap is still to come. The later tests cover the first
 * write after the start and after a command, when the cursor's true place has to be settled before
 * anything is written.
 */
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <utility>

#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/textScreen.hpp"
#include "support/capturedOutput.hpp"
#include "support/freshScreen.hpp"
#include "support/raisedError.hpp"

namespace {

using Position = std::pair<int, int>;

// The column can be 81 after a write to column 80, though moveCursor refuses that value.
Position cursor() { return {textScreen().cursorRow, textScreen().cursorColumn}; }

// The codes of one row, 80 characters.
std::string rowText(int row) {
  // Column c lands at index c - 1, so substr(50) of a row begins at column 51.
  std::string text;
  for (int column = 1; column <= maxScreenColumns; ++column)
    text += static_cast<char>(textScreen().cell(row, column).code);
  return text;
}

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// Every row starts with its own letter, so that moved rows can be told apart.
void fillRows() {
  // Row 1 gets 'A', row 24 'X' and row 25 'Y'. Only column 1 is written, so no row wraps or
  // scrolls while they are filled.
  for (int row = 1; row <= maxScreenRows; ++row) {
    moveCursor(static_cast<std::int16_t>(row), 1);
    printText(std::string(1, static_cast<char>('A' + row - 1)));
  }
}

class TextScreenTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this member is constructed before the test's
  // body and destroyed after it.
  FreshScreen freshScreen;
};

// The label takes 14 cells and the time 8. From column 59 the time fills 73 to 80 and just fits;
// from column 60 it would need 74 to 81, so it moves whole to the next row.
TEST_F(TextScreenTest, ClockLinesLandWhereTheFitCheckPutsThem) {
  struct Case {
    int column;
    Position time;       // where the time's first character lands
    Position afterLine;  // the cursor after the time's line end
  };
  for (const Case& c :
       {Case{5, {3, 19}, {4, 1}}, Case{59, {3, 73}, {4, 1}}, Case{60, {4, 1}, {5, 1}}}) {
    SCOPED_TRACE(c.column);
    clearScreen();
    moveCursor(3, static_cast<std::int16_t>(c.column));
    printText(" Current time ");
    printLine("12:34:56");
    EXPECT_EQ(rowText(3).substr(c.column - 1, 14), " Current time ");
    EXPECT_EQ(rowText(c.time.first).substr(c.time.second - 1, 8), "12:34:56");
    EXPECT_EQ(cursor(), c.afterLine);
  }
}

TEST_F(TextScreenTest, TextsWrapAtTheRightEdgeAfterTheFitCheck) {
  std::string eighty(80, 'e');
  std::string hundred = std::string(80, 'h') + std::string(20, 'i');
  std::string thirty(30, 't');

  clearScreen();
  printLine(eighty);
  EXPECT_EQ(rowText(1), eighty);
  EXPECT_EQ(rowText(2), blanks(80));
  EXPECT_EQ(cursor(), Position(2, 1)) << "an 80-character line advances one row only";

  // Without a line end the cursor stays on row 1. That pending state is why the printLine above
  // advances one row and not two.
  clearScreen();
  printText(eighty);
  EXPECT_EQ(cursor(), Position(1, 81)) << "the cursor waits behind the last column";

  // A text longer than a row cannot fit anywhere, so from column 1 it starts in place and wraps
  // after 80 characters, with no blank row before it.
  clearScreen();
  printText(hundred);
  EXPECT_EQ(rowText(1), hundred.substr(0, 80));
  EXPECT_EQ(rowText(2).substr(0, 21), hundred.substr(80) + " ");
  EXPECT_EQ(cursor(), Position(2, 21));

  // Columns 60 to 89 would be needed, so the whole text goes to row 2 and row 1 stays blank.
  clearScreen();
  moveCursor(1, 60);
  printText(thirty);
  EXPECT_EQ(rowText(1), blanks(80));
  EXPECT_EQ(rowText(2).substr(0, 31), thirty + " ");
  EXPECT_EQ(cursor(), Position(2, 31));

  clearScreen();
  moveCursor(1, 51);
  printText(thirty);
  EXPECT_EQ(rowText(1).substr(50), thirty) << "a text that fits exactly stays on its row";
}

// From column 81 no character fits, yet an empty text leaves the cursor there. The empty line then
// adds its own line end only, giving row 6 and not row 7.
TEST_F(TextScreenTest, EmptyTextsCauseNoFitCheckLineEnd) {
  clearScreen();
  moveCursor(5, 81 - 1);
  printText("x");
  printText("");
  EXPECT_EQ(cursor(), Position(5, 81));
  printLine("");
  EXPECT_EQ(cursor(), Position(6, 1));
}

// From row 24 the written line moves up to row 23. From row 25 the region scrolls just the same,
// but the line stays where it is and the cursor goes into the region, to row 24.
TEST_F(TextScreenTest, LineEndsOnTheLastRowsScrollTheRegionOnly) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    clearScreen();
    fillRows();
    moveCursor(static_cast<std::int16_t>(row), 3);
    clearChangeMarks();
    printLine("end");
    EXPECT_EQ(textScreen().scrollsSinceFrame, 1);
    EXPECT_EQ(rowText(1)[0], 'B');
    EXPECT_EQ(rowText(22)[0], 'W');
    EXPECT_EQ(cursor(), Position(24, 1));
    EXPECT_EQ(rowText(24), blanks(80));
    if (row == 24) {
      EXPECT_EQ(rowText(23).substr(0, 5), "X end");
      EXPECT_EQ(rowText(25).substr(0, 5), "Y    ");
    } else {
      EXPECT_EQ(rowText(23)[0], 'X');
      EXPECT_EQ(rowText(25).substr(0, 5), "Y end") << "row 25 keeps its contents";
    }
  }
}

// A terminal that does not say where a command left the cursor: the model's own cursor stands.
std::optional<CursorReport> noCursorReport() { return std::nullopt; }

// A scroll has to carry the foreign flag and the change mark along with the cells. The 'f' goes
// from row 2 to row 1 still foreign, and the mark of row 10, at index 9, moves to index 8.
TEST_F(TextScreenTest, ScrollMovesForeignCellsAndChangeMarks) {
  moveCursor(2, 7);
  printText("f");
  leaveCursorWithTerminal(noCursorReport);  // what stands on the screen is foreign now
  moveCursor(24, 1);
  printText("own");
  clearChangeMarks();
  moveCursor(10, 1);
  printText("m");
  moveCursor(24, 4);
  lineEnd();
  EXPECT_EQ(textScreen().cell(1, 7), (ScreenCell{'f', 0x07, true}));
  EXPECT_TRUE(textScreen().cell(2, 7).foreign);
  EXPECT_EQ(rowText(23).substr(0, 3), "own");
  EXPECT_TRUE(textScreen().rowChanged[8]) << "row 10's mark moved up with it";
  EXPECT_FALSE(textScreen().rowChanged[9]);
  EXPECT_TRUE(textScreen().rowChanged[23]) << "the blanked bottom row";
  EXPECT_FALSE(textScreen().cell(24, 1).foreign);
}

// Both values are checked before the cursor changes: a refused move raises error 5 and leaves the
// cursor at 7,9. errorRaisedBy gives 0 when nothing was raised.
TEST_F(TextScreenTest, MoveCursorChecksBothValues) {
  clearScreen();
  moveCursor(7, 9);
  EXPECT_EQ(errorRaisedBy([] { moveCursor(25, 1); }), 0);
  EXPECT_EQ(errorRaisedBy([] { moveCursor(1, 80); }), 0);
  // The accepted moves above have shifted the cursor, so it is put back to the place that the
  // refused ones must leave alone.
  moveCursor(7, 9);
  struct Case {
    std::int16_t row;
    std::int16_t column;
  };
  for (Case c : {Case{0, 1}, Case{26, 1}, Case{1, 0}, Case{1, 81}, Case{-1, 5}, Case{5, -300}}) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    EXPECT_EQ(errorRaisedBy([&] { moveCursor(c.row, c.column); }), 5);
    EXPECT_EQ(cursor(), Position(7, 9));
  }
}

TEST_F(TextScreenTest, ClearScreenBlanksAllRowsWithRowTwentyFiveUsed) {
  fillRows();
  moveCursor(25, 70);
  printText("bottom row");
  clearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
      ASSERT_EQ(textScreen().cell(row, column), (ScreenCell{32, 0x07, false}))
          << row << "," << column;
    }
  }
  EXPECT_EQ(cursor(), Position(1, 1));
}

// Marks follow real changes of contents: only row 4, which held the x, is marked by the second
// clearing.
TEST_F(TextScreenTest, ClearingABlankScreenMarksNoRows) {
  clearScreen();
  clearChangeMarks();
  moveCursor(4, 1);
  printText("x");
  clearChangeMarks();
  clearScreen();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(textScreen().rowChanged[row - 1], row == 4) << row;
}

// Stops lie at columns 9, 17 and so on up to 73, then 81. A tab writes blanks on its way: from
// column 12 it blanks 12 to 16 and stops at 17. From column 1 it wipes the row's letter.
TEST_F(TextScreenTest, TabsStopEveryEightColumnsAndBehindTheLast) {
  struct Case {
    int column;
    Position after;
    int spaces;
  };
  for (Case c : {Case{1, {3, 9}, 8}, Case{9, {3, 17}, 8}, Case{12, {3, 17}, 5},
                 Case{73, {3, 81}, 8}, Case{80, {3, 81}, 1}}) {
    SCOPED_TRACE(c.column);
    clearScreen();
    fillRows();
    moveCursor(3, static_cast<std::int16_t>(c.column));
    writeCharacter(9);
    EXPECT_EQ(cursor(), c.after);
    EXPECT_EQ(rowText(3).substr(c.column - 1, c.spaces), blanks(c.spaces));
  }
  clearScreen();
  printText(std::string(80, 'x'));
  writeCharacter(9);
  EXPECT_EQ(cursor(), Position(2, 9)) << "from behind the last column a tab starts the next row";
}

TEST_F(TextScreenTest, CursorControlsStopAtTheRegionsEdges) {
  struct Case {
    Position from;
    std::uint8_t code;
    Position to;
  };
  // Code 11 goes home, 28 right, 29 left, 30 up and 31 down. Sideways moves wrap between rows of
  // the region but stop at its first and last cell. From row 25 only code 11 leads to another row.
  const Case cases[] = {
      {{5, 40}, 11, {1, 1}},    {{25, 40}, 11, {1, 1}},   {{5, 40}, 28, {5, 41}},
      {{5, 80}, 28, {6, 1}},    {{24, 80}, 28, {24, 80}}, {{25, 80}, 28, {25, 80}},
      {{25, 10}, 28, {25, 11}}, {{5, 40}, 29, {5, 39}},   {{5, 1}, 29, {4, 80}},
      {{1, 1}, 29, {1, 1}},     {{25, 1}, 29, {25, 1}},   {{5, 40}, 30, {4, 40}},
      {{1, 40}, 30, {1, 40}},   {{25, 40}, 30, {25, 40}}, {{5, 40}, 31, {6, 40}},
      {{24, 40}, 31, {24, 40}}, {{25, 40}, 31, {25, 40}}, {{24, 1}, 29, {23, 80}},
      {{24, 40}, 30, {23, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "code " << int(c.code) << " from " << c.from.first << "," << c.from.second);
    clearScreen();
    fillRows();
    moveCursor(static_cast<std::int16_t>(c.from.first), static_cast<std::int16_t>(c.from.second));
    writeCharacter(c.code);
    EXPECT_EQ(cursor(), c.to);
    EXPECT_EQ(rowText(c.from.first)[0], 'A' + c.from.first - 1) << "nothing is blanked";
  }
}

// Right and left start from column 80, giving 6,1 and 5,79. Up and down keep the pending column
// 81, so the next character still wraps.
TEST_F(TextScreenTest, BehindTheLastColumnTheCursorMovesAsFromTheLast) {
  for (auto [code, to] : {std::pair<std::uint8_t, Position>{28, {6, 1}},
                          {29, {5, 79}},
                          {30, {4, 81}},
                          {31, {6, 81}}}) {
    SCOPED_TRACE(int(code));
    clearScreen();
    moveCursor(5, 80);
    printText("x");
    writeCharacter(code);
    EXPECT_EQ(cursor(), to);
  }
}

// Unlike clearScreen, code 12 spares row 25, whose 'Y' must survive.
TEST_F(TextScreenTest, FormFeedBlanksTheRegionButNotTheLastRow) {
  fillRows();
  moveCursor(12, 30);
  writeCharacter(12);
  EXPECT_EQ(cursor(), Position(1, 1));
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(row), blanks(80)) << row;
  EXPECT_EQ(rowText(25)[0], 'Y');
}

TEST_F(TextScreenTest, ControlsInsideAPrintedTextActAndCountForTheFitCheck) {
  clearScreen();
  moveCursor(2, 75);
  printText("ab\rcd");  // 5 characters fit in columns 75..79
  EXPECT_EQ(rowText(2).substr(74, 2), "ab");
  EXPECT_EQ(rowText(3).substr(0, 2), "cd");
  moveCursor(5, 78);
  // The fit check counts code 30 as a character although it takes no cell. The text starts on row
  // 6, puts x at column 1, moves up to row 5 and goes on at column 2.
  printText(std::string("x\x1e") + "yz");  // 4 characters do not fit in 3 cells
  EXPECT_EQ(rowText(6).substr(0, 1), "x");
  EXPECT_EQ(rowText(5).substr(1, 2), "yz") << "code 30 moved up a row";
  moveCursor(8, 1);
  printText(std::string("\x01\x02\x1b", 3));  // low codes other than the controls are shown
  EXPECT_EQ(rowText(8).substr(0, 3), "\x01\x02\x1b");
}

// Six characters fill columns 75 to 80 and four go on in the next row. printText would have moved
// all ten to row 3.
TEST_F(TextScreenTest, WriteTextHasNoFitCheck) {
  clearScreen();
  moveCursor(2, 75);
  writeText("0123456789");
  EXPECT_EQ(rowText(2).substr(74), "012345");
  EXPECT_EQ(rowText(3).substr(0, 4), "6789");
  EXPECT_EQ(cursor(), Position(3, 5));
}

// The place found is clamped to the screen first: 40,200 becomes 25,80. Row 25 then gives a start
// on row 24 in the same column, with one scroll owed. The scroll waits for the first write, so
// starting alone changes nothing on the screen.
TEST_F(TextScreenTest, FirstUseScrollsWhenTheCursorStartedOnTheLastRow) {
  struct Case {
    Position found;
    Position start;
    bool scroll;
  };
  for (Case c : {Case{{25, 10}, {24, 10}, true}, Case{{40, 200}, {24, 80}, true},
                 Case{{24, 5}, {24, 5}, false}, Case{{0, 0}, {1, 1}, false}}) {
    SCOPED_TRACE(testing::Message() << c.found.first << "," << c.found.second);
    startScreen(c.found.first, c.found.second);
    EXPECT_EQ(cursor(), c.start);
    EXPECT_EQ(textScreen().scrollAtFirstUse, c.scroll);
    EXPECT_FALSE(textScreen().firstUseDone);
    printText("a");
    EXPECT_TRUE(textScreen().firstUseDone);
    EXPECT_EQ(textScreen().scrollsSinceFrame, c.scroll ? 1 : 0);
    EXPECT_EQ(rowText(c.start.first)[c.start.second - 1], 'a');
  }
}

// The shape is set anew by each showCursor: without an argument it goes back to normal, even after
// insert.
TEST_F(TextScreenTest, TheCursorIsHiddenByEveryMoveAndWrite) {
  clearScreen();
  showCursor(CursorShape::insert);
  EXPECT_TRUE(textScreen().cursorShown);
  EXPECT_EQ(textScreen().cursorShape, CursorShape::insert);
  printText("x");
  EXPECT_FALSE(textScreen().cursorShown);
  showCursor();
  EXPECT_EQ(textScreen().cursorShape, CursorShape::normal);
  moveCursor(2, 2);
  EXPECT_FALSE(textScreen().cursorShown);
  showCursor();
  hideCursor();
  EXPECT_FALSE(textScreen().cursorShown);
}

// Settling from row 25 scrolls the region once and puts the cursor at 24,1. The command's cells
// stay foreign, since the model cannot know what they show, but the blank row scrolled in is
// known.
TEST_F(TextScreenTest, ACommandsScreenIsForeignAndItsCursorLeavesRowTwentyFive) {
  clearScreen();
  printText("shown");
  moveCursor(25, 7);
  showCursor();
  leaveCursorWithTerminal(noCursorReport);
  settleCursor();
  EXPECT_FALSE(textScreen().cursorShown);
  EXPECT_EQ(cursor(), Position(24, 1));
  EXPECT_TRUE(textScreen().cell(1, 1).foreign);
  EXPECT_TRUE(textScreen().cell(25, 80).foreign);
  EXPECT_FALSE(textScreen().cell(24, 1).foreign) << "the scrolled-in row is the program's own";
}

// Where a command left the cursor, asked of the terminal only when the model needs it: not for
// showing the cursor or for another command, once at the first write, and then no more.
int cursorQuestions = 0;
// Set before the cursor is handed over and read only when countedReport is called, so each case
// chooses the terminal's answer.
std::optional<CursorReport> reportedPlace;
std::optional<CursorReport> countedReport() {
  ++cursorQuestions;
  return reportedPlace;
}

// Asking is put off until a write needs the place. A report of row 25 scrolls the region and
// prints at 24,1, not in the reported column; 99,99 is clamped to row 25 and ends the same way.
TEST_F(TextScreenTest, ACommandsCursorIsAskedForAtTheFirstWriteAfterIt) {
  const struct {
    std::optional<CursorReport> report;
    Position printedAt;  // where "ab" begins
  } cases[] = {
      {CursorReport{7, 12}, {7, 12}},
      {CursorReport{25, 3}, {24, 1}},   // below the region: the region scrolls first
      {CursorReport{99, 99}, {24, 1}},  // clamped to the screen: row 25 too
      {std::nullopt, {5, 30}},          // no answer: the model's own cursor stands
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.printedAt.first);
    clearScreen();
    moveCursor(5, 30);
    printText("own");
    // Back on the first letter of "own", so that the foreign check below looks at a cell the
    // program wrote, and the case without an answer prints there.
    moveCursor(5, 30);
    cursorQuestions = 0;
    reportedPlace = example.report;
    leaveCursorWithTerminal(countedReport);
    EXPECT_TRUE(textScreen().cell(5, 30).foreign);
    showCursor();
    leaveCursorWithTerminal(countedReport);  // a second command
    EXPECT_EQ(cursorQuestions, 0);
    EXPECT_TRUE(textScreen().cursorWithTerminal);
    printText("ab");
    EXPECT_EQ(cursorQuestions, 1);
    EXPECT_FALSE(textScreen().cursorWithTerminal);
    EXPECT_EQ(textScreen().cell(example.printedAt.first, example.printedAt.second).code, 'a');
    // The answer has been used up by now, so neither another write nor settling may ask again.
    printText("c");
    settleCursor();
    EXPECT_EQ(cursorQuestions, 1);
  }
}

// Text written directly still has to move the model's cursor, or later output would be placed
// wrongly. CR and LF together count as one row down, from 5,30 to 6,1.
TEST_F(TextScreenTest, DirectLineEndsMoveTheCursorDown) {
  CapturedOutput output;
  clearScreen();
  moveCursor(5, 30);
  writeConsoleDirect("\r\n");
  EXPECT_EQ(cursor(), Position(6, 1));
}

}  // namespace
