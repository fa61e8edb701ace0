#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.hpp"

// The PC character set (code page 437) against Unicode. Code 0 shows as a blank; 1..31 and 127
// are the PC's symbols (smileys, arrows, the house).
char32_t glyphOf(std::uint8_t code);

// The code page 437 code of a Unicode character, when it has one. Every code 32..255 is the
// image of its glyph; a blank maps to 32, and the symbols of 1..31 and 127 map back to those codes.
std::optional<std::uint8_t> codeOfGlyph(char32_t glyph);

// Appends the UTF-8 form of a character.
void appendUtf8(char32_t glyph, std::string& out);

// One UTF-8 character at the front of the bytes. Complete: a well-formed character of `length`
// bytes. Incomplete: the bytes end inside a character that may still be well-formed. Invalid:
// anything else (a stray continuation byte, an overlong form, a surrogate, a code past U+10FFFF),
// one byte long. Every caller that reads UTF-8 takes its characters by this rule.
struct Utf8Character {
  enum State { complete, incomplete, invalid } state = invalid;
  std::size_t length = 1;
  char32_t glyph = 0;
};
Utf8Character decodeUtf8(std::string_view bytes);

// A code page 437 text in UTF-8, as the host's files and terminal speak it: the codes below 128
// stay as they are, controls included; the others become their characters.
std::string hostTextOf(const Text& dosText);

// A UTF-8 text in code page 437: ASCII stays as it is, every other character becomes its code;
// a character without one, and a byte that starts no valid character, becomes "?". `exact`, when
// given, tells whether every character had a code.
Text dosTextOf(std::string_view hostText, bool* exact = nullptr);
