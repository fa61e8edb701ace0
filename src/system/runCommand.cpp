#include "system/runCommand.hpp"

// Stand-in until command execution lands.
void runCommand(const Text&, CallSite) {}
void provideComspec() {}
