#include "console/inputLine.hpp"

#include <optional>
#include <utility>

#include "console/consoleOutput.hpp"
#include "console/lineDisplay.hpp"
#include "console/lineEditor.hpp"
#include "console/lineKeySource.hpp"
#include "console/renderer.hpp"
#include "console/textScreen.hpp"
#include "scheduler/scanTextValue.hpp"
#include "system/errorTrap.hpp"
#include "system/programEnd.hpp"

namespace {

// Character keys that already wait are taken into the line together, up to this many.
constexpr std::size_t keyGroupSize = 16;

// One entry of a line, from the start place to Enter.
struct Entry {
  LineEditor editor;
  std::optional<LineDisplay> display;  // none when neither standard input nor output is the console
  KeyCode pendingKey;                  // a key taken while gathering a group, not yet dealt with
};

void show(Entry& entry) {
  if (entry.display) showLine(*entry.display, entry.editor);
}

// The next key from the console: the cursor is shown in the mode's shape while the entry waits.
KeyCode nextConsoleKey(Entry& entry) {
  if (!entry.pendingKey.empty()) return std::exchange(entry.pendingKey, KeyCode{});
  showCursor(entry.editor.insertMode ? CursorShape::insert : CursorShape::normal);
  KeyCode key = lineKeySource().waitKey();
  hideCursor();
  return key;
}

// The character keys that wait behind the first one, up to a group's size. A key of another kind
// stays for the next turn.
Text gatherWaitingCharacters(Entry& entry, const KeyCode& first) {
  Text group = first;
  while (group.size() < keyGroupSize) {
    KeyCode next = lineKeySource().takeWaitingKey();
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
EditOutcome nextConsoleEdit(Entry& entry) {
  KeyCode key = nextConsoleKey(entry);
  if (isTypedCharacter(key)) return typeCharacters(entry.editor, gatherWaitingCharacters(entry, key));
  return applyKey(entry.editor, key);
}

// Redirected standard input: each byte is the key of that code. At its end the entry fails. The
// screen shows the line as it stands while the read waits.
EditOutcome nextRedirectedEdit(Entry& entry) {
  renderFrame();
  std::optional<unsigned char> byte = lineKeySource().readInputByte();
  if (!byte) {
    entry.editor.position = entry.editor.line.size();
    show(entry);
    throwError(inputPastEndOfFile);
  }
  return applyKey(entry.editor, KeyCode(1, static_cast<char>(*byte)));
}

// Lets the user type and edit a line until Enter, and gives the whole line.
Text editLine() {
  const ConsoleSetup& setup = consoleSetup();
  Entry entry;
  if (setup.inputIsConsole || setup.outputIsConsole) entry.display = startLineDisplay();
  for (;;) {
    EditOutcome outcome = setup.inputIsConsole ? nextConsoleEdit(entry) : nextRedirectedEdit(entry);
    if (outcome == EditOutcome::refused) soundBell();
    show(entry);
    if (outcome == EditOutcome::accepted) return entry.editor.line;
    if (outcome == EditOutcome::breakKey) {
      lineKeySource().discardTypeAhead();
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

Text inputLine(const Text& prompt, CallSite site) {
  return serviceCall(site, [&] {
    for (;;) {
      writeText(prompt);
      writeText("? ");
      Text line = editLine();
      endAcceptedLine(line);
      ScannedValue scanned = scanTextValue(line);
      if (scanned.follower == line.size()) return scanned.value;
      lineEnd();
      writeText("Redo from start");
      lineEnd();
    }
  });
}
