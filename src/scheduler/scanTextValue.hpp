#pragma once
#include <cstddef>

#include "system/text.hpp"

// The value that a text holds, and its follower: the index of the first character behind the value
// that is not a blank, tab or line feed, or the text's length when there is none.
struct ScannedValue {
  Text value;
  std::size_t follower = 0;
};

// Leading blanks, tabs and line feeds skipped; a value in double quotes runs to the closing quote
// (or the end); any other value runs to the first comma, less its trailing blanks.
ScannedValue scanTextValue(const Text& text);
