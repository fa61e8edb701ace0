#pragma once

// Sets the platform up (signals, drives, the command interpreter, the console), runs the
// program's main sequence and gives the exit code with which the program ends.
int runProgram(void (*mainSequence)());
