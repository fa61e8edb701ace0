#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>
#include <string_view>

#include "support/programSetup.hpp"
#include "support/ptyProgram.hpp"

// Whether the process is still the shell's job: alive, the shell's child and the leader of its
// group. A number read from /proc may have gone to another process since, which may lead a group
// of its own.
bool isJobOf(pid_t pid, pid_t shell);

// The timer run as a job of a shell with job control, as a user runs it: the shell's `fg`, after
// a line typed at its `read`, continues the timer once a stop has given the shell its terminal
// back. The timer has a process group of its own, which this kills at the end. `shownBefore` is
// what the terminal took in before the shell started (see PtyProgram).
class ShellJob {
 public:
  explicit ShellJob(const ProgramSetup& timerSetup, std::string_view shownBefore = {});
  ~ShellJob();
  ShellJob(const ShellJob&) = delete;
  ShellJob& operator=(const ShellJob&) = delete;

  // Waits until the shell has started the timer, and notes its pid.
  ::testing::AssertionResult findTimer();

  PtyProgram program;
  pid_t timer = -1;
};
