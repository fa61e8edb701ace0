/*
 * Holds the one shared set of key operations for line input.
 */
#include "console/lineKeySource.hpp"

namespace {
LineKeySource source;
}

LineKeySource& lineKeySource() { return source; }
