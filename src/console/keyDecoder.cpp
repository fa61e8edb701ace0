#include "console/keyDecoder.hpp"

#include <cstddef>

#include "console/cp437.hpp"
#include "console/keyTable.hpp"

// Bytes become keys one at a time, from the front: a plain byte is its character, ESC starts an
// escape sequence, a byte of 80h and up starts a UTF-8 character. A sequence or character that
// the bytes end in the middle of waits in `pending`. When the burst has ended, what waits is taken
// as it stands: a lone ESC is the Esc key, ESC with one byte is Alt with that byte's key (ESC O is
// Alt+O, ESC ESC Alt+Esc), and anything longer is an unknown key, dropped as such.

namespace {

constexpr unsigned char escape = 0x1B;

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

Decoded keyOf(std::size_t length, BiosKey keyCode) { return {Decoded::key, length, keyCode, {}, std::nullopt}; }

Decoded sequenceOf(std::size_t length, std::optional<SequenceMatch> match) {
  if (!match) return keyOf(length, unknownKey);
  return {Decoded::key, length, sequenceKeyCode(*match), {}, match};
}

// Whether there is a byte at `at` that may still belong to the sequence's run.
bool withinRun(std::string_view bytes, std::size_t at) { return at < bytes.size() && at < longestSequence; }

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

std::optional<SequenceMatch> withModifiers(std::optional<SequenceMatch> match, std::optional<unsigned> modifiers) {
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
  std::optional<unsigned> modifiers = modifiersOf(parameters.count == 2 ? parameters.values[1] : -1);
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
    return {Decoded::cursorReport, length, {}, {parameters.values[0], parameters.values[1]}, std::nullopt};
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
    if (auto character = keypadCharacter(static_cast<char>(final))) return keyOf(length, {*character, 0});
  }
  return sequenceOf(length, letterKey('O', static_cast<char>(final), parameters));
}

struct Utf8Character {
  enum State { complete, incomplete, invalid } state = invalid;
  std::size_t length = 1;
  char32_t glyph = 0;
};

// The UTF-8 character at the front of the bytes. Overlong forms, surrogates and codes past
// U+10FFFF are invalid, as is a stray continuation byte.
Utf8Character utf8Character(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t glyph = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    glyph = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    glyph = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    glyph = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (at == bytes.size()) return {Utf8Character::incomplete, at, 0};
    auto next = static_cast<unsigned char>(bytes[at]);
    if (next < low || next > high) return {};
    low = 0x80;
    high = 0xBF;
    glyph = (glyph << 6) | (next & 0x3Fu);
  }
  return {Utf8Character::complete, length, glyph};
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
    return sequenceOf(inner.length + 1, SequenceMatch{inner.match->key, inner.match->modifiers | altHeld});
  }
  if (next < 0x80) return keyOf(2, altKeyCode(next));
  // Alt with a character outside ASCII: no PC key; the whole character goes with it.
  Utf8Character character = utf8Character(bytes.substr(1));
  if (character.state == Utf8Character::incomplete) return incompleteSequence();
  return keyOf(1 + character.length, unknownKey);
}

// A pending sequence at the end of a burst, taken as it stands.
BiosKey endOfBurstKey(std::string_view bytes) {
  if (bytes.size() == 1) return {escape, 0};
  if (bytes.size() == 2) return altKeyCode(static_cast<unsigned char>(bytes[1]));
  return unknownKey;
}

BiosKey plainByteKey(unsigned char byte) {
  if (byte == 0) return {0, 3};       // Ctrl+Space, Ctrl+2
  if (byte == 0x7F) return {8, 0};    // Backspace
  return {byte, 0};
}

}  // namespace

void decodeKeys(KeyDecoder& decoder, std::string_view bytes, bool endOfBurst, std::deque<BiosKey>& keys,
                std::optional<CursorReport>& report) {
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
    Utf8Character character = utf8Character(rest);
    if (character.state == Utf8Character::incomplete) {
      if (!endOfBurst) break;
      rest = {};  // a character cut off for good
      break;
    }
    if (character.state == Utf8Character::complete) {
      std::optional<std::uint8_t> code = codeOfGlyph(character.glyph);
      if (code && *code != 0) keys.push_back({*code, 0});
    }
    rest.remove_prefix(character.length);
  }
  decoder.pending = std::string(rest);
}
