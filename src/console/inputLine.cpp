#include "console/inputLine.hpp"

// Stand-in until line input lands.
Text inputLine(const Text&, CallSite) { return {}; }
