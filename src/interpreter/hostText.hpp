#pragma once
#include <optional>
#include <string>

#include "system/text.hpp"

// Command texts come from the timer as code page 437 bytes; the host's shell and terminal speak
// UTF-8.

// The UTF-8 form of a DOS text: codes 128..255 become their code page 437 characters; ASCII,
// controls included, stays as it is.
std::string hostTextOf(const Text& dosText);

// The DOS text of a UTF-8 line, when every character of it has a code page 437 code.
std::optional<Text> dosTextOf(const std::string& hostText);
