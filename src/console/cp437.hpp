#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The PC character set (code page 437) against Unicode. Code 0 shows as a blank; 1..31 and 127
// are the PC's symbols (smileys, arrows, the house).
char32_t glyphOf(std::uint8_t code);

// The code page 437 code of a Unicode character, when it has one. Every code 32..255 is the
// image of its glyph; a blank maps to 32, and the symbols of 1..31 and 127 map back to those codes.
std::optional<std::uint8_t> codeOfGlyph(char32_t glyph);

// Appends the UTF-8 form of a character.
void appendUtf8(char32_t glyph, std::string& out);
