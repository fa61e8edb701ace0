#include "console/keyTable.hpp"

#include <array>
#include <cstddef>

namespace {

constexpr std::uint8_t unknown = unknownScanCode;

// The scan codes of a key alone and with Shift, Ctrl and Alt. Codes that the PC does not report
// for a key stay unknown, except Ctrl+Up, which has a code of its own (and is dropped).
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 23> scanCodesOfKey = {{
    {59, 84, 94, 104},   // F1
    {60, 85, 95, 105},   // F2
    {61, 86, 96, 106},   // F3
    {62, 87, 97, 107},   // F4
    {63, 88, 98, 108},   // F5
    {64, 89, 99, 109},   // F6
    {65, 90, 100, 110},  // F7
    {66, 91, 101, 111},  // F8
    {67, 92, 102, 112},  // F9
    {68, 93, 103, 113},  // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {71, 71, 119, unknown},  // Home
    {72, 72, 141, unknown},  // Up
    {73, 73, 132, unknown},  // PgUp
    {75, 75, 115, unknown},  // Left
    {77, 77, 116, unknown},  // Right
    {79, 79, 117, unknown},  // End
    {80, 80, unknown, unknown},  // Down
    {81, 81, 118, unknown},  // PgDn
    {82, 82, unknown, unknown},  // Ins
    {83, 83, unknown, unknown},  // Del
    {15, 15, unknown, unknown},  // Shift+Tab
}};

struct LetterSequence {
  char introducer;
  char final;
  SequenceMatch match;
};

using enum SequenceKey;

constexpr LetterSequence letterSequences[] = {
    {'[', 'A', {up}},      {'[', 'B', {down}},   {'[', 'C', {right}},  {'[', 'D', {left}},
    {'[', 'H', {home}},    {'[', 'F', {end}},    {'[', 'P', {f1}},     {'[', 'Q', {f2}},
    {'[', 'R', {f3}},      {'[', 'S', {f4}},     {'[', 'Z', {backTab}},
    {'O', 'A', {up}},      {'O', 'B', {down}},   {'O', 'C', {right}},  {'O', 'D', {left}},
    {'O', 'H', {home}},    {'O', 'F', {end}},    {'O', 'P', {f1}},     {'O', 'Q', {f2}},
    {'O', 'R', {f3}},      {'O', 'S', {f4}},
    // rxvt: Shift+arrows as CSI, Ctrl+arrows as SS3, in lower case
    {'[', 'a', {up, shiftHeld}},  {'[', 'b', {down, shiftHeld}},
    {'[', 'c', {right, shiftHeld}}, {'[', 'd', {left, shiftHeld}},
    {'O', 'a', {up, ctrlHeld}},   {'O', 'b', {down, ctrlHeld}},
    {'O', 'c', {right, ctrlHeld}}, {'O', 'd', {left, ctrlHeld}},
};

struct NumberedSequence {
  int number;
  SequenceMatch match;
};

// The VT220 numbers (xterm, VTE, tmux, screen, the Linux console) and rxvt's Home and End (7, 8).
// 25 to 34 are F13 to F20, which rxvt and the Linux console send for Shift+F3 to Shift+F10.
constexpr NumberedSequence numberedSequences[] = {
    {1, {home}},  {2, {insert}}, {3, {del}},  {4, {end}},  {5, {pageUp}}, {6, {pageDown}},
    {7, {home}},  {8, {end}},    {11, {f1}},  {12, {f2}},  {13, {f3}},    {14, {f4}},
    {15, {f5}},   {17, {f6}},    {18, {f7}},  {19, {f8}},  {20, {f9}},    {21, {f10}},
    {23, {f11}},  {24, {f12}},
    {25, {f3, shiftHeld}}, {26, {f4, shiftHeld}}, {28, {f5, shiftHeld}}, {29, {f6, shiftHeld}},
    {31, {f7, shiftHeld}}, {32, {f8, shiftHeld}}, {33, {f9, shiftHeld}}, {34, {f10, shiftHeld}},
};

struct KeypadCharacter {
  char final;
  std::uint8_t character;
};

constexpr KeypadCharacter keypadCharacters[] = {
    {'M', 13},  {'I', 9},   {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// Alt with a letter: the scan code of the letter's key on the PC keyboard.
constexpr std::uint8_t altLetterCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

constexpr unsigned char escapeByte = 0x1B;

}  // namespace

std::optional<SequenceMatch> letterSequence(char introducer, char final) {
  for (const LetterSequence& entry : letterSequences) {
    if (entry.introducer == introducer && entry.final == final) return entry.match;
  }
  return std::nullopt;
}

std::optional<SequenceMatch> numberedSequence(int number) {
  for (const NumberedSequence& entry : numberedSequences) {
    if (entry.number == number) return entry.match;
  }
  return std::nullopt;
}

std::optional<SequenceMatch> linuxConsoleSequence(char final) {
  if (final < 'A' || final > 'E') return std::nullopt;
  return SequenceMatch{static_cast<SequenceKey>(final - 'A')};
}

std::optional<std::uint8_t> keypadCharacter(char final) {
  for (const KeypadCharacter& entry : keypadCharacters) {
    if (entry.final == final) return entry.character;
  }
  return std::nullopt;
}

BiosKey sequenceKeyCode(SequenceMatch match) {
  const ScanCodes& codes = scanCodesOfKey[static_cast<std::size_t>(match.key)];
  std::uint8_t scanCode = codes.plain;
  if (match.modifiers & (altHeld | metaHeld)) {
    scanCode = codes.alt;
  } else if (match.modifiers & ctrlHeld) {
    scanCode = codes.ctrl;
  } else if (match.modifiers & shiftHeld) {
    scanCode = codes.shift;
  }
  return {0, scanCode};
}

BiosKey altKeyCode(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return {0, altLetterCodes[byte - 'a']};
  if (byte >= 'A' && byte <= 'Z') return {0, altLetterCodes[byte - 'A']};
  if (byte >= '1' && byte <= '9') return {0, static_cast<std::uint8_t>(120 + (byte - '1'))};
  switch (byte) {
    case '0': return {0, 129};
    case '-': return {0, 130};
    case '=': return {0, 131};
    case '\r': return {0, 28};
    case 0x7F:
    case '\b': return {0, 14};
    case escapeByte: return {0, 1};
    default: return {0, unknown};
  }
}
