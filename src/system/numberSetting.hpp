#pragma once
#include <optional>
#include <string_view>

// The value of a setting that is a whole number from 0 to `largest`: none when the variable's
// value is null (unset) or empty. Digits only, with no sign, blank or unit; anything else is a
// start-up failure that names the variable and the value ("TARNWICK_PACE=12ms: not a whole number
// of milliseconds from 0 to 1000"), `unit` being the word for what is counted.
std::optional<unsigned> wholeNumberSetting(std::string_view variable, const char* value,
                                           unsigned largest, std::string_view unit);
