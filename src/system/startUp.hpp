#pragma once

#include "base/programEnd.hpp"

// Sets the platform up (signals, the record of runs, the clock's pace and catch-up, the
// notifications and the window title, drives, the command interpreter, the console), runs the
// program's main sequence and ends the program as the sequence ended it: `closeChannels` closes the
// files that the program holds. Gives the exit code.
int runProgram(void (*mainSequence)(), void (*closeChannels)());

// The end sequence of an end that was raised: what the end shows (the report, "*Break*"), every
// channel closed, the key prompt after a fatal error or the break when both standard streams are
// the console, the screen and the terminal given back, then what is wrong (a start-up failure,
// unreadable input) on standard error. A channel that cannot be closed is reported as a fatal
// error of its own. Gives the exit code; after a signal that is to end the process by itself
// (raiseEndSignalAgain), that signal ends it here instead.
int finishProgram(const ProgramEnd& end, void (*closeChannels)());
