#pragma once
#include <sys/types.h>
#include <cstddef>
#include <string>
#include <vector>

#include "base/runtimeError.hpp"
#include "base/text.hpp"

// Runs the text as one command line through the command interpreter (COMSPEC, else
// \COMMAND.COM) and returns when the interpreter has ended; the interpreter owns the terminal
// meanwhile, and its changes of the current directories stay in force. Error 5 for a text over
// 124 characters or an interpreter that cannot be started, 7 for lack of memory.
void runCommand(const Text& command, CallSite site = CallSite::current());

// Puts a COMSPEC that names the project's interpreter on drive Z: into the environment when the
// environment has none (at start, as a DOS boot would). That interpreter must be there to start
// then: a start-up failure otherwise, naming its host path and the cause. A COMSPEC that the
// environment has is left as it is; only a command's start finds out whether it works.
void provideComspec();

// The longest command text that the interpreter's command line can carry.
inline constexpr std::size_t maxCommandLength = 124;

// The command line handed to the interpreter, in DOS's command-tail form: a count byte, "/C ", the
// command text byte for byte, CR. An empty command gives the count 0 and CR alone. A command text
// over 124 characters raises error 5.
Text commandTail(const Text& command, CallSite site = CallSite::current());

// The part of a tail that the interpreter gets as its argument: without the count byte and CR.
Text commandLineOf(const Text& tail);

// The DOS path of the command interpreter: the value of the first environment string that begins
// with "COMSPEC=" (exactly so, in capitals), unchanged; "\COMMAND.COM" when there is none.
Text interpreterPath(char** environment);
Text interpreterPath();

// The COMSPEC that names the project's own interpreter on drive Z:.
Text ownInterpreterPath();

// A host program to start: with these arguments (the first is its name), in this directory,
// with this environment, as system(3) starts its child: default dispositions for every signal,
// no signal blocked, in the caller's process group. `keepOpen` names close-on-exec descriptors
// that the child gets all the same.
struct HostProgram {
  std::string path;
  std::vector<std::string> arguments;
  std::string directory;
  std::vector<std::string> environment;
  std::vector<int> keepOpen;
};

// Starts the program: its process id, or -1 with `failure` set to the errno of the failed start
// (a missing file, no permission, not executable, no memory).
pid_t startHostProgram(const HostProgram& program, int& failure);

// Waits until the child has ended; a signal that arrives meanwhile does not end the wait.
void waitForChild(pid_t child);

// Waits until the child has ended and reads, meanwhile and then, what arrives on `fd` (up to
// `limit` bytes; more is read and dropped, so that a writer never blocks). Nothing is waited for
// on `fd` once the child has ended: a process that inherited the pipe cannot hold the wait up.
std::string waitForChildReading(pid_t child, int fd, std::size_t limit);
