#pragma once
#include <cstdint>

#include "system/text.hpp"

// The screen's writing when standard output is not the console: the codes go to standard output
// as bytes, each unchanged except that a line end (10 or 13) is written as 13 10. The screen model
// is not touched; theScreen().outputColumn counts the bytes written since the last line end, for
// the fit check of printText.
void printToStream(const Text& text);
void writeTextToStream(const Text& text);
void writeCodeToStream(std::uint8_t code);
