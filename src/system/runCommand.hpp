#pragma once
#include "system/callSite.hpp"
#include "system/text.hpp"

// Runs the text as one command line through the command interpreter (COMSPEC, else
// \COMMAND.COM) and returns when the interpreter has ended; the interpreter owns the terminal
// meanwhile, and its changes of the current directories stay in force. Error 5 for a text over
// 124 characters or an interpreter that cannot be started, 7 for lack of memory.
void runCommand(const Text& command, CallSite site = CallSite::current());

// Puts a COMSPEC that names the project's interpreter on drive Z: into the environment when the
// environment has none (at start, as a DOS boot would).
void provideComspec();
