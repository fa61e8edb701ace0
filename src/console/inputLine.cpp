// Line input: shows the prompt, lets the user type and edit one line in the line editor while it is
// echoed on the screen (or read from redirected standard input), and gives the value that the line
// holds, asking again with "Redo from start" for a line that holds more than one.

#include "console/inputLine.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "console/lineEditor.hpp"
#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"

namespace {

// Where a typed line stands on the screen. The line runs from its start place one character per
// cell, on to column 1 of the next row after the right edge; each row-long piece of it has its
// own row, since a scroll at the bottom moves the rows above up (and row H never scrolls).
struct LineDisplay {
  int startColumn = 1;
  std::vector<int> pieceRows;  // the screen row of each piece; the first is the start place's row
  Text shown;                  // the line as the screen shows it now
};

// Starts the next piece of the line on the row below the last one. A line end on the bottom row
// of the region scrolls it, which moves every piece in the region up a row.
void startNextPiece(LineDisplay& display) {
  const TextScreen& screen = textScreen();
  placeCursor(display.pieceRows.back(), screen.screenColumns + 1);
  if (screen.cursorRow >= screen.regionBottom) {
    for (int& row : display.pieceRows) {
      if (row >= screen.regionTop && row <= screen.regionBottom) --row;
    }
  }
  lineEnd();
  display.pieceRows.push_back(screen.cursorRow);
}

struct LineCell {
  std::size_t piece;
  int column;
};

// The piece and column of the cell that holds the line's character at `index`.
LineCell cellOf(const LineDisplay& display, std::size_t index) {
  std::size_t width = textScreen().screenColumns;
  std::size_t offset = static_cast<std::size_t>(display.startColumn - 1) + index;
  return LineCell{offset / width, static_cast<int>(offset % width) + 1};
}

// Puts the cursor onto the cell of `index`, making the row for it when the line has not reached
// that row before.
void moveToCell(LineDisplay& display, std::size_t index) {
  LineCell cell = cellOf(display, index);
  while (cell.piece >= display.pieceRows.size()) startNextPiece(display);
  placeCursor(display.pieceRows[cell.piece], cell.column);
}

// Takes the cursor as the start place. A cursor behind the last column first moves to a blank at
// column 1 of the next row.
LineDisplay startLineDisplay() {
  ScreenEcho echo;
  settleCursor();
  const TextScreen& screen = textScreen();
  if (screen.cursorColumn == screen.screenColumns + 1) {
    writeCharacter(' ');
    placeCursor(screen.cursorRow, 1);
  }
  LineDisplay display;
  display.startColumn = screen.cursorColumn;
  display.pieceRows.push_back(screen.cursorRow);
  return display;
}

// Shows the line as it stands, blanks the cells that it no longer covers, and puts the cursor at
// the editing position.
void showLine(LineDisplay& display, const LineEditor& editor) {
  ScreenEcho echo;
  const Text& line = editor.line;
  std::size_t from = static_cast<std::size_t>(
      std::mismatch(line.begin(), line.end(), display.shown.begin(), display.shown.end()).first -
      line.begin());
  std::size_t cells = std::max(line.size(), display.shown.size());
  for (std::size_t index = from; index < cells; ++index) {
    if (index == from || cellOf(display, index).column == 1) moveToCell(display, index);
    writeCharacter(index < line.size() ? static_cast<std::uint8_t>(line[index])
                                       : std::uint8_t{' '});
  }
  display.shown = line;
  moveToCell(display, editor.position);
}

// The line end behind the entry on the display, also while standard output is not the console.
void endLineOnDisplay() {
  ScreenEcho echo;
  lineEnd();
}

// Character keys that already wait are taken into the line together, up to this many.
constexpr std::size_t keyGroupSize = 16;

// One entry of a line, from the start place to Enter.
struct LineEntry {
  void (*beforeKeyWait)();  // none, or called before each wait for a console key
  LineEditor editor;
  std::optional<LineDisplay> display;  // none when neither standard input nor output is the console
  KeyCode pendingKey;                  // a key taken while gathering a group, not yet dealt with
};

void show(LineEntry& entry) {
  if (entry.display) showLine(*entry.display, entry.editor);
}

// The next key from the console: the cursor is shown in the mode's shape while the entry waits,
// at once, and hidden again at once when the key has come.
KeyCode nextConsoleKey(LineEntry& entry) {
  if (!entry.pendingKey.empty()) return std::exchange(entry.pendingKey, KeyCode{});
  showCursor(entry.editor.insertMode ? CursorShape::insert : CursorShape::normal);
  renderFrame();
  if (entry.beforeKeyWait != nullptr) entry.beforeKeyWait();
  KeyCode key = waitKey();
  hideCursor();
  renderFrame();
  return key;
}

// The character keys that wait behind the first one, up to a group's size. A key of another kind
// stays for the next turn.
Text gatherWaitingCharacters(LineEntry& entry, const KeyCode& first) {
  Text group = first;
  while (group.size() < keyGroupSize) {
    KeyCode next = takeWaitingKey();
    if (next.empty()) break;
    if (!isTypedCharacter(next)) {
      entry.pendingKey = next;
      break;
    }
    group += next;
  }
  return group;
}

// Deals with one key, or with a group of waiting character keys, from the console.
EditOutcome nextConsoleEdit(LineEntry& entry) {
  KeyCode key = nextConsoleKey(entry);
  if (isTypedCharacter(key))
    return typeCharacters(entry.editor, gatherWaitingCharacters(entry, key));
  return applyKey(entry.editor, key);
}

// Redirected standard input: each byte is the key of that code, and a SIGINT the break key. At
// its end the entry fails. The screen shows the line as it stands while the read waits.
EditOutcome nextRedirectedEdit(LineEntry& entry) {
  KeyCode key = readInputKey();
  if (key.empty()) {
    entry.editor.position = entry.editor.line.size();
    show(entry);
    throwError(inputPastEndOfFile);
  }
  return applyKey(entry.editor, key);
}

// Lets the user type and edit a line until Enter, and gives the whole line.
Text editLine(void (*beforeKeyWait)()) {
  const ConsoleSetup& setup = consoleSetup();
  LineEntry entry{beforeKeyWait, {}, std::nullopt, {}};
  if (setup.inputIsConsole || setup.outputIsConsole) entry.display = startLineDisplay();
  for (;;) {
    EditOutcome outcome = setup.inputIsConsole ? nextConsoleEdit(entry) : nextRedirectedEdit(entry);
    if (outcome == EditOutcome::refused) soundBell();
    show(entry);
    if (outcome == EditOutcome::accepted) return entry.editor.line;
    if (outcome == EditOutcome::breakKey) {
      discardTypeAhead();
      breakProgram();
    }
  }
}

// The line end behind an accepted line. Standard output that is not the console gets the whole
// line there, which the screen did not show; the display, where the line was edited, gets its own
// line end.
void endAcceptedLine(const Text& line) {
  const ConsoleSetup& setup = consoleSetup();
  if (setup.outputIsConsole) {
    lineEnd();
    return;
  }
  writeText(line);
  lineEnd();
  if (setup.inputIsConsole) endLineOnDisplay();
}

}  // namespace

Text inputLine(const Text& prompt, void (*beforeKeyWait)(), CallSite site) {
  return serviceCall(site, [&] {
    for (;;) {
      writeText(prompt);
      writeText("? ");
      Text line = editLine(beforeKeyWait);
      endAcceptedLine(line);
      ScannedValue scanned = scanTextValue(line);
      if (scanned.follower == line.size()) return scanned.value;
      lineEnd();
      writeText("Redo from start");
      lineEnd();
    }
  });
}
