#pragma once
#include <cstddef>

#include "base/text.hpp"
#include "console/keyDecoder.hpp"

inline constexpr std::size_t maxLineLength = 255;

// One entry of a typed line: the line so far, the editing position (0 before the first character,
// the line's length behind the last) and whether typed characters are inserted or overwrite.
// Every entry starts empty, at position 0, in overwrite mode.
struct LineEditor {
  Text line;
  std::size_t position = 0;
  bool insertMode = false;
};

// What a key did to the entry.
enum class EditOutcome {
  edited,    // handled; the line, the position or the mode may have changed
  refused,   // beep; nothing changed
  ignored,   // nothing changed, and no beep
  accepted,  // Enter: the line is complete
  breakKey,  // Ctrl+C or Ctrl+Break: the position is at the end, and the program ends
};

// Whether the key is one that goes into the line as itself: the codes 32..255 and the control
// characters that are no editing command.
bool isTypedCharacter(const KeyCode& key);

// Applies one key to the entry.
EditOutcome applyKey(LineEditor& editor, const KeyCode& key);

// Types the characters at the position, inserted or overwriting; refused as a whole when they
// would make the line longer than maxLineLength.
EditOutcome typeCharacters(LineEditor& editor, const Text& characters);
