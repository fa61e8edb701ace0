#pragma once
#include <string>

#include "support/redirectedProgram.hpp"

// A start that the program refused, without a terminal: standard error holds `errors` and nothing
// else, nothing reached standard output (the timer would have written its screens there), and
// the program exited with `exitCode`.
void expectStartUpFailure(const RedirectedResult& result, const std::string& errors,
                          int exitCode = 1);
