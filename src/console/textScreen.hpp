#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "console/keyDecoder.hpp"

// One cell of the text screen. A foreign cell holds content that the program did not write (what
// the terminal showed at start, what a command left on it): the renderer never paints it until the
// program writes or clears that cell.
struct ScreenCell {
  std::uint8_t code = 32;
  std::uint8_t attribute = 0x07;
  bool foreign = true;
  bool operator==(const ScreenCell&) const = default;
};

// The cursor's shape while it is shown: an underline (overwriting), or a block (inserting).
enum class CursorShape { normal, insert };

inline constexpr int maxScreenColumns = 80;
inline constexpr int maxScreenRows = 25;

// The one console screen: W columns by H rows, counted from 1; rows regionTop..regionBottom
// scroll, row H never does. The model is the single source of truth; the renderer shows it. The
// model only changes and marks what changed (rows, scrolls, bells) for the next frame; whoever
// needs the terminal to show it at once asks the renderer.
struct TextScreen {
  std::uint8_t screenColumns = 80;
  std::uint8_t screenRows = 25;
  std::uint8_t regionTop = 1;
  std::uint8_t regionBottom = 24;
  std::uint8_t cursorRow = 1;
  std::uint8_t cursorColumn = 1;  // screenColumns + 1: behind the last column
  std::uint8_t textAttribute = 0x07;
  std::uint8_t fillAttribute = 0x07;
  bool cursorShown = false;
  CursorShape cursorShape = CursorShape::normal;
  bool firstUseDone = false;
  bool scrollAtFirstUse = false;
  bool cursorWithTerminal = false;  // where a command left it, not learnt yet (settleCursor)

  std::array<ScreenCell, maxScreenColumns * maxScreenRows> cells{};
  std::array<bool, maxScreenRows> rowChanged{};  // rows written since the last frame
  int scrollsSinceFrame = 0;                     // region scrolls since the last frame
  int bellsSinceFrame = 0;  // bells sounded on the console since the last frame

  ScreenCell& cell(int row, int column) {
    return cells[(row - 1) * maxScreenColumns + (column - 1)];
  }
  const ScreenCell& cell(int row, int column) const {
    return cells[(row - 1) * maxScreenColumns + (column - 1)];
  }
};

// The screen as it stands, for the renderer to show and the tests to read.
const TextScreen& textScreen();

// Sets the screen up at program start from the cursor position found on the terminal: blank and
// unknown (all foreign), nothing used yet.
void startScreen(int cursorRow, int cursorColumn);

// Every operation below that writes or moves the cursor leaves it hidden, and the first one that
// touches the screen does the scroll that a cursor found on row H owes. The writes below act on
// the model alone: the program writes through printText, lineEnd, writeCharacter and writeText
// (redirectedOutput), which come here while what is written goes to the screen.

// Blanks the scroll region and row H in fillAttribute, and puts the cursor at the region's top
// left.
void clearScreen();

// The cursor to a row and a column of the screen; error 5 (illegal function call) outside it.
void moveCursor(std::int16_t row, std::int16_t column, CallSite site = CallSite::current());

// Writes the text as writeTextOnScreen does, but first ends the line when the text does not fit in
// the rest of the row and the cursor does not stand on column 1.
void printTextOnScreen(const Text& text);

// The cursor to column 1 of the next row; on the region's bottom row, and on row H, the region
// scrolls up instead.
void lineEndOnScreen();

// One code by the screen's rule: the controls act (7 the bell, 9 a tab to the next eighth column,
// 10 and 13 a line end, 11 the cursor home, 12 the region cleared and the cursor home, 28 to 31 the
// cursor right, left, up and down); every other code is shown where the cursor stands, which moves
// right; a code behind the last column goes to the start of the next row.
void writeCharacterOnScreen(std::uint8_t code);

// The codes of the text, each as writeCharacterOnScreen writes it, wherever the cursor stands.
void writeTextOnScreen(const Text& text);

// A bell, counted for the next frame to ring (bellsSinceFrame).
void markBell();

// The cursor shown in the shape, at the model's cursor, from the next frame on; the callers that
// need it on the terminal at once ask the renderer for that frame.
void showCursor(CursorShape shape = CursorShape::normal);

// The cursor hidden, from the next frame on.
void hideCursor();

// After a command ran: what it left on the terminal is foreign, and the next output continues
// where it left the cursor: at the row and column that the terminal reports (`findCursor`; none
// when it does not say, and the model's own cursor stands), clamped to the screen. The terminal
// is asked only when the model next needs the cursor: at the first operation that writes or moves
// it, or settleCursor. A frame, showing the cursor and the hand-over to another command leave the
// cursor where the terminal has it, so that a command that follows another costs no question.
void leaveCursorWithTerminal(std::optional<CursorReport> (*findCursor)());

// The model learns where a command left the cursor, if it does not know yet.
void settleCursor();

// Puts the cursor at a place without the checks and the first use of moveCursor, as line input
// does within the line it shows.
void placeCursor(int row, int column);

// Output went straight to the console, past the model (writeConsoleDirect, which settles the
// cursor before it writes), with `count` line ends: the model's cursor moves down a row for each.
void followDirectLineEndsOnScreen(int count);

// The renderer has drawn the model: the change marks (the bells too) start afresh.
void clearChangeMarks();
