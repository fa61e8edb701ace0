#pragma once
#include <chrono>
#include <optional>

// How long each place of the roving clock lasts: TARNWICK_PACE, a whole number of milliseconds
// from 1 to 1000. None (the busy count) when the variable is unset, empty or 0.
using Pace = std::optional<std::chrono::milliseconds>;

// The pace that a value of TARNWICK_PACE asks for (null when the variable is not set). A value that
// is not a whole number from 0 to 1000 is a start-up failure that names the variable and the value.
Pace paceOf(const char* value);

// Reads TARNWICK_PACE, once at start.
void startPace();

// The pace read at start.
Pace pacePerPlace();
