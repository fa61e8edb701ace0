// The screen model: the cells, the cursor and the scroll region of the one console screen, changed
// by the screen's operations by the rules of the PC's text screen, with the rows, scrolls and bells
// marked for the renderer's next frame. Nothing here writes a byte: the renderer shows the model,
// and output that bypasses it on a redirected standard output is redirectedOutput's.

#include "console/textScreen.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/errorTrap.hpp"

namespace {

TextScreen screen;

constexpr int tabWidth = 8;
constexpr int scrollCountLimit = 1 << 20;  // far beyond any frame's needs; keeps the count bounded
constexpr int bellCountLimit = 1 << 20;    // the same for the bells

ScreenCell* rowStart(int row) { return &screen.cell(row, 1); }

ScreenCell blankCell() { return ScreenCell{32, screen.fillAttribute, false}; }

// Blanks one row with spaces in fillAttribute. A row that is blank already stays unmarked, so that
// clearing an empty screen costs the next frame nothing.
void blankRow(int row) {
  static_assert(sizeof(ScreenCell) == 3, "rows are compared as bytes");
  static ScreenCell blankTemplate[maxScreenColumns];
  if (!(blankTemplate[0] == blankCell()))
    std::fill(std::begin(blankTemplate), std::end(blankTemplate), blankCell());
  std::size_t bytes = sizeof(ScreenCell) * static_cast<std::size_t>(screen.screenColumns);
  if (std::memcmp(rowStart(row), blankTemplate, bytes) == 0) return;
  std::memcpy(rowStart(row), blankTemplate, bytes);
  screen.rowChanged[row - 1] = true;
}

// Rows regionTop + 1 .. regionBottom move up one row, with their change marks; regionBottom
// becomes blank. Foreign cells move along: the renderer scrolls the terminal the same way.
void scrollRegion() {
  int top = screen.regionTop;
  int bottom = screen.regionBottom;
  std::copy(rowStart(top + 1), rowStart(bottom) + maxScreenColumns, rowStart(top));
  std::copy(&screen.rowChanged[top], &screen.rowChanged[bottom], &screen.rowChanged[top - 1]);
  std::fill(rowStart(bottom), rowStart(bottom) + maxScreenColumns, blankCell());
  screen.rowChanged[bottom - 1] = true;
  if (screen.scrollsSinceFrame < scrollCountLimit) ++screen.scrollsSinceFrame;
}

// The first operation that touches the display: the scroll owed to a cursor found on row H.
void firstUse() {
  if (screen.firstUseDone) return;
  screen.firstUseDone = true;
  if (screen.scrollAtFirstUse) scrollRegion();
}

void advanceLine() {
  screen.cursorColumn = 1;
  if (screen.cursorRow == screen.screenRows) screen.cursorRow = screen.regionBottom;
  if (screen.cursorRow == screen.regionBottom) {
    scrollRegion();
  } else {
    ++screen.cursorRow;
  }
}

std::uint8_t clampedTo(int value, int last) {
  return static_cast<std::uint8_t>(std::clamp(value, 1, last));
}

// Asks the terminal where a command left the cursor, while the model does not know it.
std::optional<CursorReport> (*cursorFinder)() = nullptr;

// The cursor where the terminal has it, clamped to the screen, or the model's own when the
// terminal does not say; below the region it scrolls the region, as the next output there would.
void placeCursorAsTerminalHasIt() {
  std::optional<CursorReport> place = std::exchange(cursorFinder, nullptr)();
  screen.cursorWithTerminal = false;
  if (place) {
    screen.cursorRow = clampedTo(place->row, screen.screenRows);
    screen.cursorColumn = clampedTo(place->column, screen.screenColumns);
  }
  if (screen.cursorRow > screen.regionBottom) advanceLine();
}

// Every operation that moves the cursor or writes leaves it hidden, and first learns where a
// command left it.
void beginDisplayWork() {
  settleCursor();
  firstUse();
  screen.cursorShown = false;
}

void cursorHome() {
  screen.cursorRow = screen.regionTop;
  screen.cursorColumn = 1;
}

bool inRegion() {
  return screen.cursorRow >= screen.regionTop && screen.cursorRow <= screen.regionBottom;
}

void showCode(std::uint8_t code) {
  if (screen.cursorColumn > screen.screenColumns) advanceLine();
  screen.cell(screen.cursorRow, screen.cursorColumn) =
      ScreenCell{code, screen.textAttribute, false};
  screen.rowChanged[screen.cursorRow - 1] = true;
  ++screen.cursorColumn;
}

// One character by the screen's rule: the controls act, every other code is shown. Behind the
// last column the cursor counts as standing on it for the moves right and left.
void writeOnScreen(std::uint8_t code) {
  int columns = screen.screenColumns;
  switch (code) {
    case 7: markBell(); break;
    case 9:
      do showCode(32);
      while ((screen.cursorColumn - 1) % tabWidth != 0);
      break;
    case 10:
    case 13: advanceLine(); break;
    case 11: cursorHome(); break;
    case 12:
      for (int row = screen.regionTop; row <= screen.regionBottom; ++row) blankRow(row);
      cursorHome();
      break;
    case 28:
      if (screen.cursorColumn < columns) {
        ++screen.cursorColumn;
      } else if (inRegion() && screen.cursorRow != screen.regionBottom) {
        ++screen.cursorRow;
        screen.cursorColumn = 1;
      }
      break;
    case 29:
      if (screen.cursorColumn > columns) {
        screen.cursorColumn = static_cast<std::uint8_t>(columns - 1);
      } else if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
      } else if (inRegion() && screen.cursorRow != screen.regionTop) {
        --screen.cursorRow;
        screen.cursorColumn = static_cast<std::uint8_t>(columns);
      }
      break;
    case 30:
      if (inRegion() && screen.cursorRow != screen.regionTop) --screen.cursorRow;
      break;
    case 31:
      if (inRegion() && screen.cursorRow != screen.regionBottom) ++screen.cursorRow;
      break;
    default: showCode(code);
  }
}

// Stores the characters of `text` from `from` on while they are codes of 32 and up and fit in the
// rest of the row, in one step; returns the index at which it stopped.
std::size_t storeInRow(const Text& text, std::size_t from) {
  int room = screen.screenColumns - screen.cursorColumn + 1;
  if (room <= 0) return from;
  std::size_t end = std::min(text.size(), from + static_cast<std::size_t>(room));
  ScreenCell* out = &screen.cell(screen.cursorRow, screen.cursorColumn);
  std::uint8_t attribute = screen.textAttribute;
  std::size_t at = from;
  for (; at < end; ++at) {
    auto code = static_cast<std::uint8_t>(text[at]);
    if (code < 32) break;
    *out++ = ScreenCell{code, attribute, false};
  }
  if (at > from) {
    screen.cursorColumn = static_cast<std::uint8_t>(screen.cursorColumn + (at - from));
    screen.rowChanged[screen.cursorRow - 1] = true;
  }
  return at;
}

void writeCodes(const Text& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    at = storeInRow(text, at);
    if (at < text.size()) writeOnScreen(static_cast<std::uint8_t>(text[at++]));
  }
}

// A text that does not fit in the rest of the row starts on the next one, unless the cursor
// stands on column 1 already.
void printCodes(const Text& text) {
  if (text.empty()) return;
  int left = std::max(0, screen.screenColumns - screen.cursorColumn + 1);
  if (text.size() > static_cast<std::size_t>(left) && screen.cursorColumn != 1) advanceLine();
  writeCodes(text);
}

// The marks of cells and scrolls; the bells stay for the next frame.
void clearRowMarks() {
  screen.rowChanged.fill(false);
  screen.scrollsSinceFrame = 0;
}

// After a command: what it left on the terminal is foreign, and the cursor hidden.
void forgetCommandsScreen() {
  firstUse();
  screen.cursorShown = false;
  for (ScreenCell& cell : screen.cells) cell.foreign = true;
  clearRowMarks();
}

}  // namespace

const TextScreen& textScreen() { return screen; }

void startScreen(int cursorRow, int cursorColumn) {
  screen = TextScreen{};
  cursorFinder = nullptr;
  screen.cursorRow = clampedTo(cursorRow, screen.screenRows);
  screen.cursorColumn = clampedTo(cursorColumn, screen.screenColumns);
  if (screen.cursorRow == screen.screenRows) {
    screen.cursorRow = static_cast<std::uint8_t>(screen.screenRows - 1);
    screen.scrollAtFirstUse = true;
  }
}

void clearScreen() {
  beginDisplayWork();
  for (int row = screen.regionTop; row <= screen.regionBottom; ++row) blankRow(row);
  blankRow(screen.screenRows);
  cursorHome();
}

void moveCursor(std::int16_t row, std::int16_t column, CallSite site) {
  serviceCall(site, [&] {
    if (row < 1 || row > screen.screenRows || column < 1 || column > screen.screenColumns) {
      throwError(illegalFunctionCall);
    }
    beginDisplayWork();
    screen.cursorRow = static_cast<std::uint8_t>(row);
    screen.cursorColumn = static_cast<std::uint8_t>(column);
  });
}

void printTextOnScreen(const Text& text) {
  beginDisplayWork();
  printCodes(text);
}

void lineEndOnScreen() {
  beginDisplayWork();
  advanceLine();
}

void writeCharacterOnScreen(std::uint8_t code) {
  beginDisplayWork();
  writeOnScreen(code);
}

void writeTextOnScreen(const Text& text) {
  beginDisplayWork();
  writeCodes(text);
}

void markBell() {
  if (screen.bellsSinceFrame < bellCountLimit) ++screen.bellsSinceFrame;
}

void showCursor(CursorShape shape) {
  firstUse();
  screen.cursorShown = true;
  screen.cursorShape = shape;
}

void hideCursor() { screen.cursorShown = false; }

void leaveCursorWithTerminal(std::optional<CursorReport> (*findCursor)()) {
  forgetCommandsScreen();
  cursorFinder = findCursor;
  screen.cursorWithTerminal = true;
}

void settleCursor() {
  if (screen.cursorWithTerminal) placeCursorAsTerminalHasIt();
}

void placeCursor(int row, int column) {
  screen.cursorRow = static_cast<std::uint8_t>(row);
  screen.cursorColumn = static_cast<std::uint8_t>(column);
}

void followDirectLineEndsOnScreen(int count) {
  for (int line = 0; line < count; ++line) advanceLine();
}

void clearChangeMarks() {
  clearRowMarks();
  screen.bellsSinceFrame = 0;
}
