#include "console/terminalSequences.hpp"

#include <array>
#include <charconv>

#include "console/cp437.hpp"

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

std::array<GlyphBytes, 256> buildGlyphTable() {
  std::array<GlyphBytes, 256> table{};
  for (unsigned code = 0; code < 256; ++code) {
    std::string bytes;
    appendUtf8(glyphOf(static_cast<std::uint8_t>(code)), bytes);
    table[code].length = static_cast<std::uint8_t>(bytes.copy(table[code].bytes, sizeof table[code].bytes));
  }
  return table;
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

int cursorPositionLength(int row, int column) {
  if (row == 1 && column == 1) return 3;
  if (column == 1) return 3 + digitCount(row);
  return 4 + digitCount(row) + digitCount(column);
}

void appendCursorForward(std::string& out, int count) { appendWithCount(out, count, 'C'); }

int cursorForwardLength(int count) { return count == 1 ? 3 : 3 + digitCount(count); }

void appendEraseToLineEnd(std::string& out) { out += "\033[K"; }

void appendEraseCharacters(std::string& out, int count) { appendWithCount(out, count, 'X'); }

void appendScrollRegion(std::string& out, int top, int bottom) {
  out += "\033[";
  appendNumber(out, top);
  out += ';';
  appendNumber(out, bottom);
  out += 'r';
}

void appendFullScrollRegion(std::string& out) { out += "\033[r"; }

void appendCursorVisible(std::string& out, bool visible) { out += visible ? "\033[?25h" : "\033[?25l"; }

void appendCursorStyle(std::string& out, int style) {
  out += "\033[";
  appendNumber(out, style);
  out += " q";
}

void appendPlainAttributes(std::string& out) { out += "\033[0m"; }

const GlyphBytes& glyphBytes(std::uint8_t code) {
  static const std::array<GlyphBytes, 256> table = buildGlyphTable();
  return table[code];
}
