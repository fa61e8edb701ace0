#pragma once
#include <sys/types.h>
#include <optional>
#include <string>

#include "support/programSetup.hpp"

// How a program ended: with an exit code, or killed by a signal.
struct ExitStatus {
  bool exited = false;
  int code = -1;
  int signal = 0;

  // "exit code 3" or "killed by signal 9", for failure messages.
  std::string text() const;
};

// The descriptors that become the child's standard input, output and error; a terminal among them
// becomes its controlling terminal when one is named.
struct ChildDescriptors {
  int input = -1;
  int output = -1;
  int error = -1;
  int controllingTerminal = -1;
};

// Starts the program in a session of its own (and so in a process group of its own, with the
// same id). Throws std::runtime_error when the binary cannot be started.
pid_t spawnProgram(const ProgramSetup& setup, const ChildDescriptors& descriptors);

// The status of the child when it has ended; no value while it runs. The child is not reaped
// here but by endChild: until then its zombie keeps its number, which is also its process
// group's, from going to a new process, whose group a kill of the old group would hit.
std::optional<ExitStatus> statusIfEnded(pid_t pid);

// Whether the process is stopped (by SIGTSTP, SIGSTOP and the like) and not yet continued.
bool isStopped(pid_t pid);

// Kills the child's whole process group, so that what it started goes too, and reaps the child.
ExitStatus killAndReap(pid_t pid);

// The end of a test's hold on a child: its process group is killed (what it left there too,
// when it has ended already), and the child is reaped.
void endChild(pid_t pid, bool ended);
