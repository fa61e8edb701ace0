#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/textScreen.hpp"

// What the renderer knows that the terminal shows: the glyph code it drew in each cell (0 drawn as
// 32), or unknown for a cell that it did not draw; and where the terminal's cursor stands.
struct DrawnCell {
  std::uint8_t code = 32;
  bool known = false;
};

struct TerminalView {
  std::array<DrawnCell, maxScreenColumns * maxScreenRows> cells{};
  bool cursorKnown = false;
  int cursorRow = 1;
  int cursorColumn = 1;
  int lastColumn = maxScreenColumns;  // the terminal's own last column
  bool eraseLineIsSafe = true;        // no foreign columns lie right of the model's

  DrawnCell& cell(int row, int column) { return cells[(row - 1) * maxScreenColumns + (column - 1)]; }
};

// Whether a visible cell of the row (columns 1..columns) needs painting.
bool rowDiffers(TerminalView& view, const TextScreen& screen, int row, int columns);

// Appends what turns the terminal's row into the model's: only the cells that differ, blank
// stretches erased rather than sent, foreign cells never touched.
void paintRow(TerminalView& view, const TextScreen& screen, int row, int columns, std::string& out);

// Appends the cheapest move of the terminal's cursor to (row, column).
void moveTerminalCursor(TerminalView& view, const TextScreen& screen, int row, int column, std::string& out);
