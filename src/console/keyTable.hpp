#pragma once
#include <cstdint>
#include <optional>

#include "console/keyDecoder.hpp"

// The keys that terminals send as escape sequences.
enum class SequenceKey : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, pageUp, left, right, end, down, pageDown, insert, del, backTab,
};

// Modifier bits as xterm's modifier parameter carries them (the parameter less one).
inline constexpr unsigned shiftHeld = 1;
inline constexpr unsigned altHeld = 2;
inline constexpr unsigned ctrlHeld = 4;
inline constexpr unsigned metaHeld = 8;

struct SequenceMatch {
  SequenceKey key;
  unsigned modifiers = 0;
};

// ESC [ or ESC O (the introducer) followed by a final letter: the arrows, Home, End, F1..F4,
// Shift+Tab, and rxvt's Shift and Ctrl arrows in lower case.
std::optional<SequenceMatch> letterSequence(char introducer, char final);

// ESC [ n ~ by its key number n (rxvt's $, ^ and @ endings use the same numbers).
std::optional<SequenceMatch> numberedSequence(int number);

// The Linux console's F1..F5: ESC [ [ A..E.
std::optional<SequenceMatch> linuxConsoleSequence(char final);

// The application keypad's ESC O forms that stand for a character: Enter, digits and signs.
std::optional<std::uint8_t> keypadCharacter(char final);

// The PC's code of a key with its modifiers. Alt wins over Ctrl and Ctrl over Shift, as on the
// PC; Shift leaves the cursor keys as they are, as it does on the PC's grey keys.
BiosKey sequenceKeyCode(SequenceMatch match);

// Alt with the key of this byte (ESC followed by it): the letters, digits, hyphen and equals of
// the PC's table, and Alt+Enter, Alt+Backspace and Alt+Esc with their own codes.
BiosKey altKeyCode(unsigned char byte);
