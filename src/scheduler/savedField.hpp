#pragma once
#include "system/text.hpp"

// The line that saves a schedule field so that it reads back as the same text: a field that
// would not (it holds a comma, CR or LF, begins with a blank or tab, or ends with a blank) is put
// in double quotes, unless it holds a double quote itself, which no quoting can carry. Every
// other field is its own line, byte for byte.
Text savedField(const Text& field);
