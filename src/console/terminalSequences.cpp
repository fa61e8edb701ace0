// Every escape sequence that the program writes to a terminal, spelled once: the cursor's moves,
// shape and visibility, the erasures, the scroll region and the attributes that frames are made
// of, the whole screen's erasure on a resize, the query for the cursor's place, and the fixed bytes
// that give a terminal back from a signal handler. The renderer, the terminal and the keyboard
// write them by these names.

#include "console/terminalSequences.hpp"

#include <charconv>

namespace {

void appendNumber(std::string& out, int value) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

int digitCount(int value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

// CSI, a number unless it is the sequence's default of 1, and the final byte.
void appendWithCount(std::string& out, int count, char final) {
  out += "\033[";
  if (count != 1) appendNumber(out, count);
  out += final;
}

}  // namespace

void appendCursorPosition(std::string& out, int row, int column) {
  out += "\033[";
  if (row != 1 || column != 1) appendNumber(out, row);
  if (column != 1) {
    out += ';';
    appendNumber(out, column);
  }
  out += 'H';
}

void appendCursorForward(std::string& out, int count) { appendWithCount(out, count, 'C'); }

int cursorForwardLength(int count) { return count == 1 ? 3 : 3 + digitCount(count); }

void appendEraseToLineEnd(std::string& out) { out += "\033[K"; }

void appendEraseCharacters(std::string& out, int count) { appendWithCount(out, count, 'X'); }

void appendEraseScreen(std::string& out) { out += "\033[2J"; }

void appendScrollRegion(std::string& out, int top, int bottom) {
  out += "\033[";
  appendNumber(out, top);
  out += ';';
  appendNumber(out, bottom);
  out += 'r';
}

void appendFullScrollRegion(std::string& out) { out += "\033[r"; }

void appendCursorVisible(std::string& out, bool visible) {
  out += visible ? "\033[?25h" : "\033[?25l";
}

void appendCursorStyle(std::string& out, int style) {
  out += "\033[";
  appendNumber(out, style);
  out += " q";
}

void appendPlainAttributes(std::string& out) { out += "\033[0m"; }

std::string_view cursorPositionQuery() { return "\033[6n"; }

std::string_view fullScrollRegionKeepingCursor() { return "\0337\033[r\0338"; }

std::string_view visibleCursor() { return "\033[?25h"; }

std::string_view defaultCursorStyle() { return "\033[0 q"; }
