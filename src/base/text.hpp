#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/runtimeError.hpp"

// A text: a sequence of 8-bit character codes with a length, of at most maxTextLength characters.
// The character of code 0 is an ordinary character. Equality is exact, and std::string orders its
// characters as unsigned values, so a prefix comes first.
using Text = std::string;

inline constexpr std::size_t maxTextLength = 32767;

// The bytes that end a line wherever the program writes one: on the console and on redirected
// output, in the schedule file, in the end's reports and in the interpreter's own output.
inline constexpr const char* lineEndBytes = "\r\n";

// The code of one character, 0..255.
inline unsigned codeAt(const Text& text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

// The left text, then the right one; a result over maxTextLength characters raises error 5.
Text join(const Text& left, const Text& right, CallSite site = CallSite::current());

// The text of one character of the code; a code outside 0..255 raises error 5.
Text oneCharacter(int code, CallSite site = CallSite::current());

// The text with its letters a..z in capitals; every other character stays.
Text upperCase(Text text);

// The value that a text holds, and its follower: the index of the first character behind the value
// that is not a blank, tab or line feed, or the text's length when there is none.
struct ScannedValue {
  Text value;
  std::size_t follower = 0;
};

// Leading blanks, tabs and line feeds skipped; a value in double quotes runs to the closing quote
// (or the end); any other value runs to the first comma, less its trailing blanks. File reads and
// typed lines both take their values by this rule.
ScannedValue scanTextValue(const Text& text);

// Writes all the bytes to the descriptor, again after an interrupted write and, on a descriptor
// that another program made non-blocking, after waiting until it takes more. The errno of a
// failure (ENOSPC for a write that takes nothing), 0 once everything is written.
int writeAll(int fd, std::string_view bytes);
