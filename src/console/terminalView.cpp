#include "console/terminalView.hpp"

#include "console/terminalSequences.hpp"

namespace {

// A stretch of at least this many blank cells to paint is erased with one sequence.
constexpr int eraseRunMinimum = 6;

std::uint8_t shownCode(const ScreenCell& cell) { return cell.code == 0 ? std::uint8_t{32} : cell.code; }

bool needsPaint(const ScreenCell& cell, const DrawnCell& drawn) {
  return !cell.foreign && (!drawn.known || drawn.code != shownCode(cell));
}

bool isOwnBlank(const ScreenCell& cell) { return !cell.foreign && shownCode(cell) == 32; }

bool showsModel(const ScreenCell& cell, const DrawnCell& drawn) {
  return !cell.foreign && drawn.known && drawn.code == shownCode(cell);
}

// After a glyph in the terminal's last column the cursor waits there to wrap: its place is then
// taken as unknown, so that the next output places it explicitly.
void noteGlyphWritten(TerminalView& view, int column) {
  if (column >= view.lastColumn) {
    view.cursorKnown = false;
  } else {
    view.cursorColumn = column + 1;
  }
}

void paintCell(TerminalView& view, const TextScreen& screen, int row, int column, std::string& out) {
  moveTerminalCursor(view, screen, row, column, out);
  std::uint8_t code = shownCode(screen.cell(row, column));
  appendGlyph(out, code);
  view.cell(row, column) = DrawnCell{code, true};
  noteGlyphWritten(view, column);
}

void noteErased(TerminalView& view, int row, int first, int last) {
  for (int column = first; column <= last; ++column) view.cell(row, column) = DrawnCell{32, true};
}

}  // namespace

bool rowDiffers(TerminalView& view, const TextScreen& screen, int row, int columns) {
  for (int column = 1; column <= columns; ++column) {
    if (needsPaint(screen.cell(row, column), view.cell(row, column))) return true;
  }
  return false;
}

void paintRow(TerminalView& view, const TextScreen& screen, int row, int columns, std::string& out) {
  // The blank tail of the row is erased to the line's end in one go, from its first cell that
  // needs it.
  int tailStart = columns + 1;
  while (tailStart > 1 && isOwnBlank(screen.cell(row, tailStart - 1))) --tailStart;
  int eraseFrom = 0;
  for (int column = tailStart; column <= columns && eraseFrom == 0; ++column) {
    if (needsPaint(screen.cell(row, column), view.cell(row, column))) eraseFrom = column;
  }

  for (int column = 1; column < tailStart; ++column) {
    if (!needsPaint(screen.cell(row, column), view.cell(row, column))) continue;
    if (isOwnBlank(screen.cell(row, column))) {
      int last = column;
      int toPaint = 1;
      while (last + 1 < tailStart && isOwnBlank(screen.cell(row, last + 1))) {
        ++last;
        if (needsPaint(screen.cell(row, last), view.cell(row, last))) ++toPaint;
      }
      if (toPaint >= eraseRunMinimum) {
        moveTerminalCursor(view, screen, row, column, out);
        appendEraseCharacters(out, last - column + 1);
        noteErased(view, row, column, last);
        column = last;
        continue;
      }
    }
    paintCell(view, screen, row, column, out);
  }

  if (eraseFrom != 0) {
    moveTerminalCursor(view, screen, row, eraseFrom, out);
    if (view.eraseLineIsSafe) {
      appendEraseToLineEnd(out);
    } else {
      appendEraseCharacters(out, columns - eraseFrom + 1);
    }
    noteErased(view, row, eraseFrom, columns);
  }
}

void moveTerminalCursor(TerminalView& view, const TextScreen& screen, int row, int column, std::string& out) {
  if (view.cursorKnown && view.cursorRow == row) {
    if (view.cursorColumn == column) return;
    if (view.cursorColumn < column) {
      // Sending the cells in between again is cheaper than a jump when they are few and show the
      // model already.
      int jumpCost = cursorForwardLength(column - view.cursorColumn);
      int resendCost = 0;
      for (int at = view.cursorColumn; at < column && resendCost <= jumpCost; ++at) {
        const ScreenCell& cell = screen.cell(row, at);
        if (!showsModel(cell, view.cell(row, at))) {
          resendCost = jumpCost + 1;
        } else {
          resendCost += glyphBytes(shownCode(cell)).length;
        }
      }
      if (resendCost <= jumpCost) {
        for (int at = view.cursorColumn; at < column; ++at) appendGlyph(out, shownCode(screen.cell(row, at)));
      } else {
        appendCursorForward(out, column - view.cursorColumn);
      }
      view.cursorColumn = column;
      return;
    }
    if (column == 1) {
      out += '\r';
      view.cursorColumn = 1;
      return;
    }
  }
  appendCursorPosition(out, row, column);
  view.cursorKnown = true;
  view.cursorRow = row;
  view.cursorColumn = column;
}
