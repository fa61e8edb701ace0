#pragma once
#include <string>
#include <utility>

#include "console/terminalType.hpp"
#include "support/emulatedScreen.hpp"

// A terminal of the test's own for the renderer: a pseudo-terminal of the given size and type,
// made the program's terminal while this lives, whose output the test takes into a libvterm
// screen.
class RenderedTerminal {
 public:
  RenderedTerminal(int rows, int columns, const TerminalType& type = {});
  ~RenderedTerminal();
  RenderedTerminal(const RenderedTerminal&) = delete;
  RenderedTerminal& operator=(const RenderedTerminal&) = delete;

  // Takes in what the program wrote to the terminal so far, and gives it.
  std::string take();
  // Bytes that reach the screen past the program: what a shell or a command left there.
  void feed(const std::string& bytes);

  // The text of `count` cells from (row, column) on, UTF-8, an empty cell as a blank.
  std::string text(int row, int column, int count) const;
  // Whether the cell shows with the terminal's default attributes (no bold, reverse, colour ...).
  bool plainCell(int row, int column) const;
  std::pair<int, int> cursor() const;

 private:
  RawPty pty;
  EmulatedScreen emulated;
};
