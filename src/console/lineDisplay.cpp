#include "console/lineDisplay.hpp"

#include <algorithm>
#include <cstdint>

#include "console/textScreen.hpp"

namespace {

void placeCursor(int row, int column) {
  TextScreen& screen = theScreen();
  screen.cursorRow = static_cast<std::uint8_t>(row);
  screen.cursorColumn = static_cast<std::uint8_t>(column);
}

// Starts the next piece of the line on the row below the last one. A line end on the bottom row
// of the region scrolls it, which moves every piece in the region up a row.
void startNextPiece(LineDisplay& display) {
  TextScreen& screen = theScreen();
  placeCursor(display.pieceRows.back(), screen.screenColumns + 1);
  if (screen.cursorRow >= screen.regionBottom) {
    for (int& row : display.pieceRows) {
      if (row >= screen.regionTop && row <= screen.regionBottom) --row;
    }
  }
  lineEnd();
  display.pieceRows.push_back(screen.cursorRow);
}

struct Cell {
  std::size_t piece;
  int column;
};

// The piece and column of the cell that holds the line's character at `index`.
Cell cellOf(const LineDisplay& display, std::size_t index) {
  std::size_t width = theScreen().screenColumns;
  std::size_t offset = static_cast<std::size_t>(display.startColumn - 1) + index;
  return Cell{offset / width, static_cast<int>(offset % width) + 1};
}

// Puts the cursor onto the cell of `index`, making the row for it when the line has not reached
// that row before.
void moveToCell(LineDisplay& display, std::size_t index) {
  Cell cell = cellOf(display, index);
  while (cell.piece >= display.pieceRows.size()) startNextPiece(display);
  placeCursor(display.pieceRows[cell.piece], cell.column);
}

}  // namespace

LineDisplay startLineDisplay() {
  ScreenEcho echo;
  TextScreen& screen = theScreen();
  if (screen.cursorColumn == screen.screenColumns + 1) {
    writeCharacter(' ');
    placeCursor(screen.cursorRow, 1);
  }
  LineDisplay display;
  display.startColumn = screen.cursorColumn;
  display.pieceRows.push_back(screen.cursorRow);
  return display;
}

void showLine(LineDisplay& display, const LineEditor& editor) {
  ScreenEcho echo;
  const Text& line = editor.line;
  std::size_t from = static_cast<std::size_t>(
      std::mismatch(line.begin(), line.end(), display.shown.begin(), display.shown.end()).first - line.begin());
  std::size_t cells = std::max(line.size(), display.shown.size());
  for (std::size_t index = from; index < cells; ++index) {
    if (index == from || cellOf(display, index).column == 1) moveToCell(display, index);
    writeCharacter(index < line.size() ? static_cast<std::uint8_t>(line[index]) : std::uint8_t{' '});
  }
  display.shown = line;
  moveToCell(display, editor.position);
}

void endLineOnDisplay() {
  ScreenEcho echo;
  lineEnd();
}
