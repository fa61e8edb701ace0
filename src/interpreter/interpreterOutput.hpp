#pragma once
#include <string_view>

// The interpreter's own output, written at once (the commands it runs write to the same places).
void writeOutput(std::string_view bytes);
void writeError(std::string_view bytes);
