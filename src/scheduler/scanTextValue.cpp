#include "scheduler/scanTextValue.hpp"

// Stand-in until the value rule lands.
ScannedValue scanTextValue(const Text& text) { return ScannedValue{text, text.size()}; }
