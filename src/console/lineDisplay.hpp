#pragma once
#include <vector>

#include "console/lineEditor.hpp"
#include "system/text.hpp"

// Where a typed line stands on the screen. The line runs from its start place one character per
// cell, on to column 1 of the next row after the right edge; each row-long piece of it has its
// own row, since a scroll at the bottom moves the rows above up (and row H never scrolls).
struct LineDisplay {
  int startColumn = 1;
  std::vector<int> pieceRows;  // the screen row of each piece; the first is the start place's row
  Text shown;                  // the line as the screen shows it now
};

// Takes the cursor as the start place. A cursor behind the last column first moves to a blank at
// column 1 of the next row.
LineDisplay startLineDisplay();

// Shows the line as it stands, blanks the cells that it no longer covers, and puts the cursor at
// the editing position.
void showLine(LineDisplay& display, const LineEditor& editor);

// The line end behind the entry on the display, also while standard output is not the console.
void endLineOnDisplay();
