// Every escape sequence that the program writes to a terminal, spelled once: the cursor's moves,
// shape and visibility, the erasures, the scroll region and the attributes that frames are made
// of, the whole screen's erasure on a resize, the query for the cursor's place, the window title
// and its stack, the desktop notifications and the pass-through of tmux and GNU screen, and the
// fixed bytes that give a terminal back from a signal handler. The renderer, the terminal, the
// keyboard, the title and the notifications write them by these names; the text that a title or
// a notification carries is cleaned here too, so that no schedule byte becomes a sequence.

#include "console/terminalSequences.hpp"

#include <charconv>
#include <cstdint>

#include "base/cp437.hpp"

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

std::string sequenceFieldText(const Text& dosText, std::size_t byteLimit, bool semicolonsReplaced) {
  std::string field;
  std::string character;
  for (char c : dosText) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 32 || code == 127) continue;  // C0 and DEL
    character.clear();
    // Above 127 every code is a printable glyph: code page 437 maps none to C1.
    if (code < 128) {
      character.push_back(semicolonsReplaced && c == ';' ? ',' : c);
    } else {
      appendUtf8(glyphOf(code), character);
    }
    if (field.size() + character.size() > byteLimit) break;
    field += character;
  }
  return field;
}

void appendWindowTitle(std::string& out, std::string_view title) {
  out += "\033]2;";
  out += title;
  out += "\033\\";
}

std::string_view saveTitle() { return "\033[22;0t"; }

std::string_view restoreTitle() { return "\033[23;0t"; }

void appendNotification9(std::string& out, std::string_view text) {
  out += "\033]9;";
  out += text;
  out += '\a';
}

void appendNotification777(std::string& out, std::string_view title, std::string_view body,
                           bool endedByBel) {
  out += "\033]777;notify;";
  out += title;
  out += ';';
  out += body;
  out += endedByBel ? "\a" : "\033\\";
}

void appendTmuxPassthrough(std::string& out, std::string_view sequence) {
  out += "\033Ptmux;";
  for (char c : sequence) {
    if (c == '\033') out += '\033';
    out += c;
  }
  out += "\033\\";
}

void appendScreenPassthrough(std::string& out, std::string_view sequence) {
  out += "\033P";
  out += sequence;
  out += "\033\\";
}
