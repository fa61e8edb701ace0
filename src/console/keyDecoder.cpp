// The key decoder: the bytes a terminal sends (plain characters, UTF-8, the escape sequences of
// xterm, VTE, rxvt, tmux, screen and the Linux console) become the PC's key codes by one table
// and a small grammar of control sequences; cursor position reports are picked out on the way.

#include "console/keyDecoder.hpp"

#include <array>
#include <cstddef>

#include "base/cp437.hpp"

// Bytes become keys one at a time, from the front: a plain byte is its character, ESC starts an
// escape sequence, a byte of 80h and up starts a UTF-8 character. A sequence or character that
// the bytes end in the middle of waits in `pending`. When the burst has ended, what waits is taken
// as it stands: a lone ESC is the Esc key, ESC with one byte is Alt with that byte's key (ESC O is
// Alt+O, ESC ESC Alt+Esc), and anything longer is an unknown key, dropped as such.

namespace {

// The keys that terminals send as escape sequences.
enum class SequenceKey : std::uint8_t {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  home,
  up,
  pageUp,
  left,
  right,
  end,
  down,
  pageDown,
  insert,
  del,
  backTab,
};

// Modifier bits as xterm's modifier parameter carries them (the parameter less one).
constexpr unsigned shiftHeld = 1;
constexpr unsigned altHeld = 2;
constexpr unsigned ctrlHeld = 4;
constexpr unsigned metaHeld = 8;

struct SequenceMatch {
  SequenceKey key;
  unsigned modifiers = 0;
};

constexpr std::uint8_t unknown = unknownScanCode;
constexpr unsigned char escape = 0x1B;

// The scan codes of a key alone and with Shift, Ctrl and Alt. Codes that the PC does not report
// for a key stay unknown, except Ctrl+Up, which has a code of its own (and is dropped).
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 23> scanCodesOfKey = {{
    {59, 84, 94, 104},           // F1
    {60, 85, 95, 105},           // F2
    {61, 86, 96, 106},           // F3
    {62, 87, 97, 107},           // F4
    {63, 88, 98, 108},           // F5
    {64, 89, 99, 109},           // F6
    {65, 90, 100, 110},          // F7
    {66, 91, 101, 111},          // F8
    {67, 92, 102, 112},          // F9
    {68, 93, 103, 113},          // F10
    {133, 135, 137, 139},        // F11
    {134, 136, 138, 140},        // F12
    {71, 71, 119, unknown},      // Home
    {72, 72, 141, unknown},      // Up
    {73, 73, 132, unknown},      // PgUp
    {75, 75, 115, unknown},      // Left
    {77, 77, 116, unknown},      // Right
    {79, 79, 117, unknown},      // End
    {80, 80, unknown, unknown},  // Down
    {81, 81, 118, unknown},      // PgDn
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
    {'[', 'A', {up}},
    {'[', 'B', {down}},
    {'[', 'C', {right}},
    {'[', 'D', {left}},
    {'[', 'H', {home}},
    {'[', 'F', {end}},
    {'[', 'P', {f1}},
    {'[', 'Q', {f2}},
    {'[', 'R', {f3}},
    {'[', 'S', {f4}},
    {'[', 'Z', {backTab}},
    {'O', 'A', {up}},
    {'O', 'B', {down}},
    {'O', 'C', {right}},
    {'O', 'D', {left}},
    {'O', 'H', {home}},
    {'O', 'F', {end}},
    {'O', 'P', {f1}},
    {'O', 'Q', {f2}},
    {'O', 'R', {f3}},
    {'O', 'S', {f4}},
    // rxvt: Shift+arrows as CSI, Ctrl+arrows as SS3, in lower case
    {'[', 'a', {up, shiftHeld}},
    {'[', 'b', {down, shiftHeld}},
    {'[', 'c', {right, shiftHeld}},
    {'[', 'd', {left, shiftHeld}},
    {'O', 'a', {up, ctrlHeld}},
    {'O', 'b', {down, ctrlHeld}},
    {'O', 'c', {right, ctrlHeld}},
    {'O', 'd', {left, ctrlHeld}},
};

struct NumberedSequence {
  int number;
  SequenceMatch match;
};

// The VT220 numbers (xterm, VTE, tmux, screen, the Linux console) and rxvt's Home and End (7, 8).
// 25 to 34 are F13 to F20, which rxvt and the Linux console send for Shift+F3 to Shift+F10.
constexpr NumberedSequence numberedSequences[] = {
    {1, {home}},
    {2, {insert}},
    {3, {del}},
    {4, {end}},
    {5, {pageUp}},
    {6, {pageDown}},
    {7, {home}},
    {8, {end}},
    {11, {f1}},
    {12, {f2}},
    {13, {f3}},
    {14, {f4}},
    {15, {f5}},
    {17, {f6}},
    {18, {f7}},
    {19, {f8}},
    {20, {f9}},
    {21, {f10}},
    {23, {f11}},
    {24, {f12}},
    {25, {f3, shiftHeld}},
    {26, {f4, shiftHeld}},
    {28, {f5, shiftHeld}},
    {29, {f6, shiftHeld}},
    {31, {f7, shiftHeld}},
    {32, {f8, shiftHeld}},
    {33, {f9, shiftHeld}},
    {34, {f10, shiftHeld}},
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

// ESC [ or ESC O (the introducer) followed by a final letter: the arrows, Home, End, F1..F4,
// Shift+Tab, and rxvt's Shift and Ctrl arrows in lower case.
std::optional<SequenceMatch> letterSequence(char introducer, char final) {
  for (const LetterSequence& entry : letterSequences) {
    if (entry.introducer == introducer && entry.final == final) return entry.match;
  }
  return std::nullopt;
}

// ESC [ n ~ by its key number n (rxvt's $, ^ and @ endings use the same numbers).
std::optional<SequenceMatch> numberedSequence(int number) {
  for (const NumberedSequence& entry : numberedSequences) {
    if (entry.number == number) return entry.match;
  }
  return std::nullopt;
}

// The Linux console's F1..F5: ESC [ [ A..E.
std::optional<SequenceMatch> linuxConsoleSequence(char final) {
  if (final < 'A' || final > 'E') return std::nullopt;
  return SequenceMatch{static_cast<SequenceKey>(final - 'A')};
}

// The application keypad's ESC O forms that stand for a character: Enter, digits and signs.
std::optional<std::uint8_t> keypadCharacter(char final) {
  for (const KeypadCharacter& entry : keypadCharacters) {
    if (entry.final == final) return entry.character;
  }
  return std::nullopt;
}

// The PC's code of a key with its modifiers. Alt wins over Ctrl and Ctrl over Shift, as on the
// PC; Shift leaves the cursor keys as they are, as it does on the PC's grey keys.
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

// Alt with the key of this byte (ESC followed by it): the letters, digits, hyphen and equals of
// the PC's table, and Alt+Enter, Alt+Backspace and Alt+Esc with their own codes.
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
    case escape: return {0, 1};
    default: return {0, unknown};
  }
}

// Longer runs without a final byte are no key: their first bytes are taken as an unknown one, cut
// at this length whether more bytes have come yet or not.
constexpr std::size_t longestSequence = 32;

constexpr BiosKey unknownKey{0, unknownScanCode};

// What the bytes at the front stand for.
struct Decoded {
  enum Kind { incomplete, key, cursorReport } kind = incomplete;
  std::size_t length = 0;
  BiosKey keyCode{};
  CursorReport position{};
  std::optional<SequenceMatch> match;  // the key of a sequence, for its Alt form after ESC ESC
};

Decoded incompleteSequence() { return {}; }

Decoded keyOf(std::size_t length, BiosKey keyCode) {
  return {Decoded::key, length, keyCode, {}, std::nullopt};
}

Decoded sequenceOf(std::size_t length, std::optional<SequenceMatch> match) {
  if (!match) return keyOf(length, unknownKey);
  return {Decoded::key, length, sequenceKeyCode(*match), {}, match};
}

// Whether there is a byte at `at` that may still belong to the sequence's run.
bool withinRun(std::string_view bytes, std::size_t at) {
  return at < bytes.size() && at < longestSequence;
}

bool isParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The numeric parameters of a sequence: at most two, each digits or empty (-1).
struct Parameters {
  int values[2] = {-1, -1};
  int count = 0;
  bool valid = true;
};

Parameters parametersOf(std::string_view text) {
  Parameters result;
  if (text.empty()) return result;
  result.count = 1;
  for (char c : text) {
    if (c == ';') {
      if (result.count == 2) {
        result.valid = false;
        return result;
      }
      ++result.count;
    } else if (c >= '0' && c <= '9') {
      int& value = result.values[result.count - 1];
      if (value < 0) value = 0;
      if (value < 10000) value = value * 10 + (c - '0');
    } else {
      result.valid = false;  // private and sub-parameter forms (mouse, focus) are no keys here
      return result;
    }
  }
  return result;
}

// The modifiers of xterm's parameter (2 Shift, 3 Alt, 5 Ctrl and their sums); none when absent.
std::optional<unsigned> modifiersOf(int parameter) {
  if (parameter < 0 || parameter == 1) return 0u;
  if (parameter < 1 || parameter > 16) return std::nullopt;
  return static_cast<unsigned>(parameter - 1);
}

std::optional<SequenceMatch> withModifiers(std::optional<SequenceMatch> match,
                                           std::optional<unsigned> modifiers) {
  if (!match || !modifiers) return std::nullopt;
  match->modifiers |= *modifiers;
  return match;
}

// A letter-final key: no parameter, or 1 and the modifier (ESC [ 1 ; 5 A), or the modifier alone
// as older terminals send it (ESC [ 5 A, ESC O 5 P).
std::optional<SequenceMatch> letterKey(char introducer, char final, const Parameters& parameters) {
  std::optional<unsigned> modifiers = 0u;
  if (parameters.count == 1) modifiers = modifiersOf(parameters.values[0]);
  if (parameters.count == 2) {
    if (parameters.values[0] > 1) return std::nullopt;
    modifiers = modifiersOf(parameters.values[1]);
  }
  return withModifiers(letterSequence(introducer, final), modifiers);
}

// ESC [ n ~, with xterm's modifier parameter, and rxvt's endings: $ Shift, ^ Ctrl, @ both.
std::optional<SequenceMatch> numberedKey(char final, const Parameters& parameters) {
  if (parameters.count == 0 || parameters.values[0] < 0) return std::nullopt;
  std::optional<unsigned> modifiers =
      modifiersOf(parameters.count == 2 ? parameters.values[1] : -1);
  if (modifiers) {
    if (final == '$') *modifiers |= shiftHeld;
    if (final == '^') *modifiers |= ctrlHeld;
    if (final == '@') *modifiers |= shiftHeld | ctrlHeld;
  }
  return withModifiers(numberedSequence(parameters.values[0]), modifiers);
}

// ESC [ ... : a CSI sequence, or the Linux console's ESC [ [ x.
Decoded controlSequence(std::string_view bytes, bool expectCursorReport) {
  std::size_t at = 2;
  if (at == bytes.size()) return incompleteSequence();
  if (bytes[at] == '[') {
    if (bytes.size() < 4) return incompleteSequence();
    auto final = static_cast<unsigned char>(bytes[3]);
    if (!isFinalByte(final)) return keyOf(3, unknownKey);
    return sequenceOf(4, linuxConsoleSequence(static_cast<char>(final)));
  }
  while (withinRun(bytes, at) && isParameterByte(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == longestSequence) return keyOf(at, unknownKey);
  std::string_view parameterText = bytes.substr(2, at - 2);
  if (at < bytes.size() && bytes[at] == '$' && !parameterText.empty()) {
    return sequenceOf(at + 1, numberedKey('$', parametersOf(parameterText)));
  }
  bool intermediates = false;
  while (withinRun(bytes, at) && isIntermediateByte(static_cast<unsigned char>(bytes[at]))) {
    ++at;
    intermediates = true;
  }
  if (at == longestSequence) return keyOf(at, unknownKey);
  if (at == bytes.size()) return incompleteSequence();
  auto final = static_cast<unsigned char>(bytes[at]);
  if (!isFinalByte(final)) return keyOf(at, unknownKey);  // broken off: taken up to the stray byte
  std::size_t length = at + 1;
  Parameters parameters = parametersOf(parameterText);
  if (intermediates || !parameters.valid) return keyOf(length, unknownKey);
  if (final == 'R' && expectCursorReport && parameters.count == 2 && parameters.values[0] > 0 &&
      parameters.values[1] > 0) {
    return {Decoded::cursorReport,
            length,
            {},
            {parameters.values[0], parameters.values[1]},
            std::nullopt};
  }
  if (final == '~' || final == '^' || final == '@') {
    return sequenceOf(length, numberedKey(static_cast<char>(final), parameters));
  }
  return sequenceOf(length, letterKey('[', static_cast<char>(final), parameters));
}

// ESC O ... : an SS3 sequence. ESC O followed by a byte that cannot go on such a sequence is
// Alt+O, and that byte a key of its own.
Decoded singleShiftSequence(std::string_view bytes) {
  std::size_t at = 2;
  while (withinRun(bytes, at) && isParameterByte(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == longestSequence) return keyOf(at, unknownKey);
  if (at == bytes.size()) return incompleteSequence();
  auto final = static_cast<unsigned char>(bytes[at]);
  if (!isFinalByte(final)) return at == 2 ? keyOf(2, altKeyCode('O')) : keyOf(at, unknownKey);
  std::size_t length = at + 1;
  Parameters parameters = parametersOf(bytes.substr(2, at - 2));
  if (!parameters.valid) return keyOf(length, unknownKey);
  if (parameters.count == 0) {
    if (auto character = keypadCharacter(static_cast<char>(final)))
      return keyOf(length, {*character, 0});
  }
  return sequenceOf(length, letterKey('O', static_cast<char>(final), parameters));
}

// ESC and what follows it.
Decoded escapeSequence(std::string_view bytes, bool expectCursorReport) {
  if (bytes.size() == 1) return incompleteSequence();
  auto next = static_cast<unsigned char>(bytes[1]);
  if (next == '[') return controlSequence(bytes, expectCursorReport);
  if (next == 'O') return singleShiftSequence(bytes);
  if (next == escape) {
    // ESC ESC and a sequence: rxvt's Alt form of that key. ESC ESC otherwise: Alt+Esc.
    if (bytes.size() == 2) return incompleteSequence();
    auto third = static_cast<unsigned char>(bytes[2]);
    if (third != '[' && third != 'O') return keyOf(2, altKeyCode(escape));
    Decoded inner = escapeSequence(bytes.substr(1), expectCursorReport);
    if (inner.kind == Decoded::incomplete) return inner;
    if (inner.kind == Decoded::cursorReport) return keyOf(1, {escape, 0});  // Esc, then the report
    if (!inner.match) return keyOf(inner.length + 1, unknownKey);
    return sequenceOf(inner.length + 1,
                      SequenceMatch{inner.match->key, inner.match->modifiers | altHeld});
  }
  if (next < 0x80) return keyOf(2, altKeyCode(next));
  // Alt with a character outside ASCII: no PC key; the whole character goes with it.
  Utf8Character character = decodeUtf8(bytes.substr(1));
  if (character.state == Utf8Character::incomplete) return incompleteSequence();
  return keyOf(1 + character.length, unknownKey);
}

// A pending sequence at the end of a burst, taken as it stands.
BiosKey endOfBurstKey(std::string_view bytes) {
  if (bytes.size() == 1) return {escape, 0};
  if (bytes.size() == 2) return altKeyCode(static_cast<unsigned char>(bytes[1]));
  return unknownKey;
}

// A character that arrives as UTF-8 is a typed symbol, never a control key. Its code is a key
// only where a typed line takes that code as a character (the smiley U+263A, code 1); a code
// below 32 that would act as an editing command or the break (the section sign U+00A7 is Ctrl+U's
// 21, the heart U+2665 Ctrl+C's 3) is dropped, as a character without a code is.
std::optional<BiosKey> symbolKey(char32_t glyph) {
  std::optional<std::uint8_t> code = codeOfGlyph(glyph);
  if (!code || *code == 0) return std::nullopt;
  if (!isCharacterInALine(*code)) return std::nullopt;
  return BiosKey{*code, 0};
}

BiosKey plainByteKey(unsigned char byte) {
  if (byte == 0) return {0, 3};     // Ctrl+Space, Ctrl+2
  if (byte == 0x7F) return {8, 0};  // Backspace
  return {byte, 0};
}

}  // namespace

bool isCharacterInALine(std::uint8_t code) {
  if (code >= 32) return true;
  switch (code) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return true;
    default: return false;
  }
}

void decodeKeys(KeyDecoder& decoder, std::string_view bytes, bool endOfBurst,
                std::deque<BiosKey>& keys, std::optional<CursorReport>& report) {
  std::string buffer = std::move(decoder.pending);
  decoder.pending.clear();
  buffer.append(bytes);
  std::string_view rest = buffer;
  while (!rest.empty()) {
    auto first = static_cast<unsigned char>(rest[0]);
    if (first == escape) {
      Decoded decoded = escapeSequence(rest, decoder.expectCursorReport);
      if (decoded.kind == Decoded::incomplete) {
        if (!endOfBurst) break;
        keys.push_back(endOfBurstKey(rest));
        rest = {};
        break;
      }
      if (decoded.kind == Decoded::cursorReport) {
        report = decoded.position;
        decoder.expectCursorReport = false;
      } else {
        keys.push_back(decoded.keyCode);
      }
      rest.remove_prefix(decoded.length);
      continue;
    }
    if (first < 0x80) {
      keys.push_back(plainByteKey(first));
      rest.remove_prefix(1);
      continue;
    }
    Utf8Character character = decodeUtf8(rest);
    if (character.state == Utf8Character::incomplete) {
      if (!endOfBurst) break;
      rest = {};  // a character cut off for good
      break;
    }
    if (character.state == Utf8Character::complete) {
      if (std::optional<BiosKey> key = symbolKey(character.glyph)) keys.push_back(*key);
    }
    rest.remove_prefix(character.length);
  }
  decoder.pending = std::string(rest);
}
