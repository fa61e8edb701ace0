#pragma once
#include <cstddef>
#include <string>

#include "system/callSite.hpp"

// A text: a sequence of 8-bit character codes with a length, of at most maxTextLength characters.
// The character of code 0 is an ordinary character. Equality is exact, and std::string orders its
// characters as unsigned values, so a prefix comes first.
using Text = std::string;

inline constexpr std::size_t maxTextLength = 32767;

// The code of one character, 0..255.
inline unsigned codeAt(const Text& text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

// The left text, then the right one; a result over maxTextLength characters raises error 5.
Text join(const Text& left, const Text& right, CallSite site = CallSite::current());

// The text of one character of the code; a code outside 0..255 raises error 5.
Text oneCharacter(int code, CallSite site = CallSite::current());
