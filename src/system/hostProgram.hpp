#pragma once
#include <sys/types.h>
#include <cstddef>
#include <string>
#include <vector>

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
// (a missing file, no permission, not executable, no memory, a descriptor to keep that is none).
pid_t startHostProgram(const HostProgram& program, int& failure);

// Waits until the child has ended and gives its wait status; a signal that arrives meanwhile does
// not end the wait.
int waitForChild(pid_t child);

// A terminal that the child runs on, watched during the wait: when it hangs up (it reports
// POLLHUP or POLLERR), the child gets SIGHUP, once, as the process that the program started (not
// its group, which it need not lead), and `hungUp` tells it afterwards.
struct HangUpWatch {
  int fd = -1;  // none
  bool hungUp = false;
};

// Waits until the child has ended and reads, meanwhile and then, what arrives on `fd` (none when
// it is negative; up to `limit` bytes; more is read and dropped, so that a writer never blocks).
// Nothing is waited for on `fd` once the child has ended: a process that inherited the pipe
// cannot hold the wait up. The child's wait status goes to `waitStatus` when given; a terminal
// watched for a hang-up meanwhile to `hangUp`.
std::string waitForChildReading(pid_t child, int fd, std::size_t limit, int* waitStatus = nullptr,
                                HangUpWatch* hangUp = nullptr);
