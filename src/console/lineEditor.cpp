// The line editor's rules: what each editing key does to the typed line, the edit position and the
// insert mode, with no screen and no keyboard, so that the rules can be tested and fuzzed alone.

#include "console/lineEditor.hpp"

#include <algorithm>
#include <cstdint>

namespace {

// Character codes of the editing keys.
enum : std::uint8_t {
  ctrlB = 2,
  ctrlC = 3,
  ctrlE = 5,
  ctrlF = 6,
  ctrlG = 7,
  backspace = 8,
  tab = 9,
  ctrlJ = 10,
  ctrlK = 11,
  ctrlL = 12,
  enter = 13,
  ctrlN = 14,
  ctrlR = 18,
  ctrlT = 20,
  ctrlU = 21,
  escape = 27,
  ctrlBackslash = 28,
  ctrlBracket = 29,
  ctrlCaret = 30,
  ctrlUnderscore = 31,
};

// Scan codes of the extended keys that edit.
enum : std::uint8_t {
  // Code 0 stands here because commandOf passes the second code on: a key of two zero codes is the
  // break key.
  breakScan = 0,
  homeScan = 71,
  leftScan = 75,
  rightScan = 77,
  endScan = 79,
  insScan = 82,
  delScan = 83,
  ctrlLeftScan = 115,
  ctrlRightScan = 116,
  ctrlEndScan = 117,
};

// Character codes and scan codes both reduce to these, so applyKey needs a single switch; ctrlK
// and homeScan, for example, both become home.
enum class Command {
  accept,
  eraseLine,
  eraseToEnd,
  deleteBack,
  deleteHere,
  left,
  right,
  home,
  end,
  wordLeft,
  wordRight,
  toggleInsert,
  tab,
  insertOff,  // no change to the line or the position; insert mode off
  breakKey,
  refuse,
  ignore,
};

// applyKey asks isTypedCharacter first, so a code gets here only when isCharacterInALine turned it
// down. A command given a new code here has no effect unless that code is turned down there too.
Command commandOfCharacter(unsigned code) {
  switch (code) {
    case enter: return Command::accept;
    case escape:
    case ctrlU: return Command::eraseLine;
    case ctrlE: return Command::eraseToEnd;
    case backspace: return Command::deleteBack;
    case ctrlBracket: return Command::left;
    case ctrlBackslash: return Command::right;
    case ctrlK: return Command::home;
    case ctrlN: return Command::end;
    case ctrlB: return Command::wordLeft;
    case ctrlF: return Command::wordRight;
    case ctrlR: return Command::toggleInsert;
    case tab: return Command::tab;
    case ctrlJ: return Command::insertOff;
    case ctrlC: return Command::breakKey;
    case ctrlG:
    case ctrlL:
    case ctrlCaret:
    case ctrlUnderscore: return Command::refuse;
    case ctrlT: return Command::ignore;
    default: return Command::ignore;
  }
}

// The order of the tests matters: the editing keys and the ignored function keys lie inside the
// refused range 15..140, so they must be picked out before it. Scan code 59 is ignored, 72 is
// refused.
Command commandOfScanCode(unsigned scan) {
  switch (scan) {
    case breakScan: return Command::breakKey;
    case homeScan: return Command::home;
    case leftScan: return Command::left;
    case rightScan: return Command::right;
    case endScan: return Command::end;
    case insScan: return Command::toggleInsert;
    case delScan: return Command::deleteHere;
    case ctrlLeftScan: return Command::wordLeft;
    case ctrlRightScan: return Command::wordRight;
    case ctrlEndScan: return Command::eraseToEnd;
    default: break;
  }
  // F1..F10, F11 and F12 without a shift key do nothing in a line.
  if ((scan >= 59 && scan <= 68) || scan == 133 || scan == 134) return Command::ignore;
  // Every other key that the keyboard reports (the vertical moves, PgUp and PgDn, Alt keys,
  // shifted function keys, Shift+Tab, Ctrl+PrtSc, Ctrl+2) has no place in a line.
  if (scan == 3 || (scan >= 15 && scan <= 140)) return Command::refuse;
  // Left over are 1, 2, 4..14 and everything above 140.
  return Command::ignore;
}

// A key is one character code, or a 0 followed by a scan code; an empty key and any other form are
// ignored.
Command commandOf(const KeyCode& key) {
  if (key.size() == 1) return commandOfCharacter(codeAt(key, 0));
  if (key.size() == 2 && codeAt(key, 0) == 0) return commandOfScanCode(codeAt(key, 1));
  return Command::ignore;
}

// The commands that switch insert mode off before they act.
bool endsInsertMode(Command command) {
  // toggleInsert must stay out of this list: applyKey clears the mode before its switch, so the
  // toggle would then always turn it on. The deletions and tab keep the mode.
  switch (command) {
    case Command::accept:
    case Command::eraseLine:
    case Command::eraseToEnd:
    case Command::left:
    case Command::right:
    case Command::home:
    case Command::end:
    case Command::wordLeft:
    case Command::wordRight:
    case Command::insertOff:
    case Command::breakKey: return true;
    default: return false;
  }
}

// Only ASCII digits and letters count, so an underscore or a code above 127 separates words.
bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Skips back over separators, then over the word before them: in "ab, cd" position 4 goes to 2 and
// then 0, while position 5, inside the second word, goes to 4.
std::size_t previousWordStart(const Text& line, std::size_t position) {
  while (position > 0 && !isWordCharacter(line[position - 1])) --position;
  while (position > 0 && isWordCharacter(line[position - 1])) --position;
  return position;
}

// Skips the rest of the current word, then the separators: in "ab, cd" position 0 goes to 2 and
// then 4. With no later word it ends at the line's length.
std::size_t nextWordStart(const Text& line, std::size_t position) {
  while (position < line.size() && isWordCharacter(line[position])) ++position;
  while (position < line.size() && !isWordCharacter(line[position])) ++position;
  return position;
}

}  // namespace

bool isTypedCharacter(const KeyCode& key) {
  return key.size() == 1 && isCharacterInALine(static_cast<std::uint8_t>(codeAt(key, 0)));
}

// The position must not exceed the line's length, or the unsigned subtraction in the overwrite
// branch wraps around.
EditOutcome typeCharacters(LineEditor& editor, const Text& characters) {
  Text& line = editor.line;
  // Overwriting lengthens the line only by what runs past its end, so a full line can still be
  // overwritten but not inserted into.
  std::size_t newLength = editor.insertMode
                              ? line.size() + characters.size()
                              : std::max(line.size(), editor.position + characters.size());
  if (newLength > maxLineLength) return EditOutcome::refused;
  if (editor.insertMode) {
    line.insert(editor.position, characters);
  } else {
    // Replaces no more than is left of the line: 3 characters at position 4 of a 5-character line
    // replace 1 and make the length 7.
    line.replace(editor.position, std::min(characters.size(), line.size() - editor.position),
                 characters);
  }
  editor.position += characters.size();
  return EditOutcome::edited;
}

EditOutcome applyKey(LineEditor& editor, const KeyCode& key) {
  if (isTypedCharacter(key)) return typeCharacters(editor, key);
  Command command = commandOf(key);
  // Done ahead of the switch so that it also holds for the cases that return from inside it.
  if (endsInsertMode(command)) editor.insertMode = false;
  Text& line = editor.line;
  std::size_t& position = editor.position;
  switch (command) {
    case Command::accept: return EditOutcome::accepted;
    case Command::eraseLine:
      line.clear();
      position = 0;
      break;
    case Command::eraseToEnd: line.erase(position); break;
    case Command::deleteBack:
      if (position > 0) {
        --position;
        line.erase(position, 1);
      } else if (!line.empty()) {
        // With nothing before the position, the first character of the line goes instead and the
        // position stays 0.
        line.erase(0, 1);
      }
      break;
    case Command::deleteHere:
      if (position < line.size()) line.erase(position, 1);
      break;
    case Command::left:
      if (position > 0) --position;
      break;
    case Command::right:
      // At the line's end the move appends a blank to step onto, which is refused once the line is
      // full.
      if (position == line.size()) return typeCharacters(editor, " ");
      ++position;
      break;
    case Command::home: position = 0; break;
    case Command::end: position = line.size(); break;
    case Command::wordLeft: position = previousWordStart(line, position); break;
    case Command::wordRight: position = nextWordStart(line, position); break;
    case Command::toggleInsert: editor.insertMode = !editor.insertMode; break;
    // Blanks up to the next multiple of 8, between 1 and 8 of them: 3 from position 5, 8 from
    // position 8. In overwrite mode they replace what stands there.
    case Command::tab: return typeCharacters(editor, Text(8 - position % 8, ' '));
    case Command::insertOff: break;
    case Command::breakKey: position = line.size(); return EditOutcome::breakKey;
    case Command::refuse: return EditOutcome::refused;
    case Command::ignore: return EditOutcome::ignored;
  }
  // Also the outcome of a key that found nothing to do, such as left at position 0, so it does not
  // beep.
  return EditOutcome::edited;
}
