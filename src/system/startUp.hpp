#pragma once
#include <string>
#include <vector>

#include "base/programEnd.hpp"

// Opens each closed standard descriptor on /dev/null, first of all at start.
void openClosedStandardDescriptors();

// Reads and checks the settings of the environment, in the start's order: the record of runs
// (TARNWICK_LOG, opened), the pace, TZ, the catch-up, the notifications, the window title, the
// drives and COMSPEC. The first that is wrong is a start-up failure that names it.
void startSettings();

// The same settings read and checked for a look at them without a start: the record of runs is
// looked at and neither opened nor made, and each setting is read whatever the ones before gave.
// The text of every start-up failure, in order; none when all are sound.
std::vector<std::string> settingFailures();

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
