#pragma once
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// Where the emulated terminal's cursor stands (row and column counted from 1), whether it shows,
// and its shape as libvterm reports it (1 block, 2 underline, 3 bar).
struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = true;
  int shape = 1;
};

// The screen of a terminal emulator (libvterm) of the given size, fed with the bytes that a
// program wrote to its terminal. Rows and columns count from 1.
class EmulatedScreen {
 public:
  // With alternateScreen, the emulator switches to a screen of its own when asked to, as xterm
  // does; without, it stays on the one screen.
  EmulatedScreen(int rows, int columns, bool alternateScreen = false);
  ~EmulatedScreen();
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  // Bytes that reach the screen.
  void feed(std::string_view bytes);
  // Reads what waits on the descriptor (which does not block), feeds it in and gives it. With
  // quietMilliseconds, it goes on reading until the descriptor has been quiet that long.
  std::string takeFrom(int fd, int quietMilliseconds = 0);
  // What the emulator answered since the last call (cursor position reports, device attributes):
  // the bytes that go back to the program as its input.
  std::string takeAnswers();
  void resize(int rows, int columns);

  int rows() const { return rowCount; }
  int columns() const { return columnCount; }

  // The first code of the cell, a blank for an empty cell.
  char32_t code(int row, int column) const;
  // The cell's glyph as UTF-8 with its combining marks; a blank for an empty cell and for the
  // second half of a double-width glyph.
  std::string glyph(int row, int column) const;
  // A row's glyphs as UTF-8, a double-width glyph once.
  std::string rowText(int row, bool trimTrailingBlanks = true) const;
  // A row's printable ASCII, every other glyph as a blank, trailing blanks cut.
  std::string asciiRowText(int row) const;
  // Whether the cell shows with the terminal's default attributes (no bold, reverse, colour ...).
  bool plainCell(int row, int column) const;

  CursorState cursor() const;
  const bool& cursorVisible() const { return visible; }
  const int& cursorShape() const { return shape; }
  int bells() const { return bellCount; }

  // The window title as OSC 0 and OSC 2 set it, and the stack on which XTWINOPS 22 saves it and
  // from which 23 restores the last one saved, as xterm keeps them (a restore from an empty stack
  // does nothing).
  const std::string& title() const { return windowTitle; }
  std::size_t titleStackDepth() const { return titleStack.size(); }
  // The operating system commands that the emulator does not act on itself, each without its ESC ]
  // and its end, in order: desktop notifications ("9;text", "777;notify;title;text").
  const std::vector<std::string>& otherCommands() const { return commands; }

  // Whether the row has changed since the last call for it.
  bool takeRowChange(int row);

 private:
  friend struct ScreenEvents;
  VTerm* terminal = nullptr;
  VTermScreen* screen = nullptr;
  int rowCount;
  int columnCount;
  bool visible = true;
  int shape = 1;
  int bellCount = 0;
  std::vector<bool> changedRows;
  std::string windowTitle;
  std::vector<std::string> titleStack;
  std::vector<std::string> commands;
};

// A pseudo-terminal of the given size: the side that the program writes to is raw (no echo, no
// line ends changed), the side that the test reads does not block.
struct RawPty {
  int master = -1;
  int slave = -1;
};
RawPty openRawPty(int rows, int columns);
