#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the processes of a test's program are doing, as /proc tells it: whether the whole tree
// (the program and everything it started) sits blocked waiting for input that only the test can
// give, or whether it keeps a processor busy. A test that waits for a state uses it to stop
// waiting as soon as the state can no longer come.

// The process and its descendants, the process first; empty when it is gone.
std::vector<pid_t> processTree(pid_t root);

// One thread of a process, as /proc shows it.
struct ThreadActivity {
  pid_t process = 0;
  pid_t thread = 0;
  char state = '?';                // R running, S sleeping, D disk, T stopped, Z zombie ...
  std::optional<long> systemCall;  // the call it is blocked in, when it is blocked in one
  bool waitsForInput = false;      // blocked without a time limit in a read, a poll, a child wait
  long long switches = 0;          // context switches so far: one more for every wake-up
  std::string name;                // the command name
};

// Every thread of every process of the tree; none when /proc cannot tell.
std::vector<ThreadActivity> treeActivity(pid_t root);

// The processor time that the tree's living processes have used so far.
std::chrono::milliseconds treeProcessorTime(pid_t root);

// The threads that the tree is made of, for failure messages ("123 tarnwick S in poll").
std::string describeTree(pid_t root);

// Whether a thread of that process is blocked in this system call (SYS_read, ...) right now.
bool blockedIn(pid_t process, long systemCall);

// Whether a thread of that process is blocked in a poll (poll or ppoll) right now.
bool blockedInPoll(pid_t process);

// Whether a signal sent to the process waits to be delivered (its handler has not run yet).
bool signalPending(pid_t process, int number);

// Looks at the tree while a test waits for it and tells when the wait is hopeless: the tree has
// waited for input for a whole window, with no thread woken and no output, so that nothing more
// will happen until the test acts. Made afresh for every wait, after the test's last action.
class InputWaitWatch {
 public:
  explicit InputWaitWatch(pid_t root,
                          std::chrono::milliseconds window = std::chrono::milliseconds(1000));

  // `outputSoFar` counts what the program has written; true once the tree has sat still for the
  // window.
  bool settled(std::size_t outputSoFar);

  // The verdict on a wait for `what` once the tree has settled: "the program waits for input, so
  // <what> will not come", with what each process waits in; nothing while it may still come.
  std::optional<std::string> hopeless(std::size_t outputSoFar, const std::string& what);

 private:
  pid_t root;
  std::chrono::milliseconds window;
  std::chrono::steady_clock::time_point lastLook{};
  std::optional<std::chrono::steady_clock::time_point> stillSince;
  std::vector<std::pair<pid_t, long long>> switches;
  std::size_t output = 0;
};

// Looks at the tree while a test waits for it to settle and tells when it keeps a processor
// busy instead: most of a window's time spent computing, with no output.
class BusyWatch {
 public:
  explicit BusyWatch(pid_t root,
                     std::chrono::milliseconds window = std::chrono::milliseconds(2000));

  bool spinning(std::size_t outputSoFar);

 private:
  pid_t root;
  std::chrono::milliseconds window;
  std::chrono::steady_clock::time_point since;
  std::chrono::milliseconds processorAtStart{};
  std::size_t output = 0;
};
