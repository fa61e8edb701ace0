#pragma once
#include <string>

// Runs a command line through /bin/sh -c in the host directory of the current directory and
// waits for it. Meanwhile Ctrl+C and Ctrl+\ reach the command only, as with system(3).
void runHostCommand(const std::string& hostLine);

// Becomes /bin/sh -c with the command line in the host directory of the current directory, when
// nothing is to follow it; the exit code of a failure to become it.
int becomeHostCommand(const std::string& hostLine);
