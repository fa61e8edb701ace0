#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "system/fileTrust.hpp"

// How the interpreter of a command ended: its wait status (the shell's exit status or the signal
// that ended it, as the interpreter becomes the shell) and how long it ran.
struct CommandEnd {
  int waitStatus = 0;
  std::chrono::nanoseconds duration{};
};

// What a caller notes of a command's run (for the record of runs): `started` once the
// interpreter runs (or the shell that stands for it), never for a command that cannot start;
// `ended` with its end once the terminal is back, before an end that was asked for meanwhile ends
// the program.
struct CommandNotes {
  std::function<void()> started;
  std::function<void(const CommandEnd&)> ended;
};

// Runs the text as one command line through the command interpreter (COMSPEC, else
// \COMMAND.COM) and returns when the interpreter has ended; the interpreter owns the terminal
// meanwhile, and its changes of the current directories stay in force. When COMSPEC names the
// project's own interpreter (the file found at start, unchanged), a line that it would hand to
// /bin/sh -c is started as that shell by the program itself, in the same way and with the same
// outcomes, one program start sooner. Error 5 for a text over 124 characters or an interpreter
// that cannot be started, or that the user does not control (another user's, one that others may
// write, one in a folder that others may write without the sticky bit); 7 for lack of memory. An
// end signal that arrives meanwhile ends the program once the interpreter has ended; a hang-up of
// the terminal meanwhile sends SIGHUP to the interpreter first.
void runCommand(const Text& command, const CommandNotes& notes = {},
                CallSite site = CallSite::current());

// How runCommand would start a command now, found as it finds it and with nothing started: the
// interpreter that COMSPEC names, on the drives as they stand, and its host file (empty when the
// name leads to none); why that file cannot be started, an errno (EACCES, with `trust`, for one
// that the user does not control), or 0; and whether the line goes straight to /bin/sh -c.
struct CommandStart {
  Text interpreter;
  std::string hostPath;
  int failure = 0;
  FileTrust trust = FileTrust::trusted;
  bool straightToShell = false;
};
CommandStart commandStartOf(const Text& command);

// Puts a COMSPEC that names the project's interpreter on drive Z: into the environment when the
// environment has none (at start, as a DOS boot would). That interpreter must be there to start
// then: a start-up failure otherwise, naming its host path and the cause. A COMSPEC that the
// environment has is left as it is; only a command's start finds out whether it works. Either way
// the project's interpreter, when it is there, is noted by its file for runCommand to know.
void provideComspec();

// The longest command text that the interpreter's command line can carry.
inline constexpr std::size_t longestCommand = 124;

// The command line handed to the interpreter, in DOS's command-tail form: a count byte, "/C ", the
// command text byte for byte, CR. An empty command gives the count 0 and CR alone. A command text
// over 124 characters raises error 5.
Text commandTail(const Text& command, CallSite site = CallSite::current());

// The part of a tail that the interpreter gets as its argument: without the count byte and CR.
Text commandLineOf(const Text& tail);
