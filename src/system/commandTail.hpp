#pragma once
#include <cstddef>

#include "system/callSite.hpp"
#include "system/text.hpp"

// The longest command text that the interpreter's command line can carry.
inline constexpr std::size_t maxCommandLength = 124;

// The command line handed to the interpreter, in DOS's command-tail form: a count byte, "/C ", the
// command text byte for byte, CR. An empty command gives the count 0 and CR alone. A command text
// over 124 characters raises error 5.
Text commandTail(const Text& command, CallSite site = CallSite::current());

// The part of a tail that the interpreter gets as its argument: without the count byte and CR.
Text commandLineOf(const Text& tail);
