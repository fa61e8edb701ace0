/*
 * Makes a pseudo-terminal the console code's terminal and shows its output on an emulated screen,
 * which changes only through take, reading the master side, and feed, going past the
 * pseudo-terminal.
 */
#include "support/renderedTerminal.hpp"

#include <unistd.h>

#include "base/cp437.hpp"
#include "console/terminal.hpp"

RenderedTerminal::RenderedTerminal(int rows, int columns, const TerminalType& type)
    : pty(openRawPty(rows, columns)), emulated(rows, columns) {
  startTerminal(pty.slave, consoleSetup(), type);
}

RenderedTerminal::~RenderedTerminal() {
  // Comes before the closes, so that the console code is not left with the number of a closed
  // descriptor.
  startTerminal(-1, consoleSetup());
  close(pty.master);
  close(pty.slave);
}

// A pseudo-terminal hands bytes on with a short delay: a moment's quiet ends the take.
std::string RenderedTerminal::take() { return emulated.takeFrom(pty.master, 50); }

void RenderedTerminal::feed(const std::string& bytes) { emulated.feed(bytes); }

std::string RenderedTerminal::text(int row, int column, int count) const {
  std::string text;
  for (int at = column; at < column + count; ++at) appendUtf8(emulated.code(row, at), text);
  return text;
}

bool RenderedTerminal::plainCell(int row, int column) const {
  return emulated.plainCell(row, column);
}

std::pair<int, int> RenderedTerminal::cursor() const {
  CursorState cursor = emulated.cursor();
  return {cursor.row, cursor.column};
}
