/*
 * Puts bash with job control in the timer's place and finds the timer again through /proc.
 * `findTimer` polls the shell's children until one appears and notes its pid. The destructor kills
 * that pid's group only while `isJobOf` confirms it; until a child is found `timer` stays negative
 * and no group is signalled.
 */
#include "support/shellJob.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The processes that a process started, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) children.push_back(child);
  return children;
}

ProgramSetup jobSetup(ProgramSetup setup) {
  // After the script, bash takes the next argument as $0 and the rest as "$@", so the old binary
  // goes in here, before `binary` is replaced.
  setup.arguments.insert(setup.arguments.begin(),
                         {"-c", "set -m; \"$0\" \"$@\"; read line; fg", setup.binary});
  setup.binary = "/bin/bash";
  return setup;
}

}  // namespace

bool isJobOf(pid_t pid, pid_t shell) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold spaces or ')', so fields are read after the last one.
  // For a process that has gone the line is empty, `state` stays 0 and the answer is false.
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
  fields >> state >> parent >> group;
  return state != 0 && state != 'Z' && parent == shell && group == pid;
}

ShellJob::ShellJob(const ProgramSetup& timerSetup, std::string_view shownBefore)
    : program(jobSetup(timerSetup), 25, 80, shownBefore) {}

ShellJob::~ShellJob() {
  if (timer > 0 && isJobOf(timer, program.pid())) kill(-timer, SIGKILL);
}

::testing::AssertionResult ShellJob::findTimer() {
  return program.waitFor(
      [&] {
        std::vector<pid_t> children = childrenOf(program.pid());
        timer = children.empty() ? -1 : children.front();
        return timer > 0;
      },
      "the timer's start");
}
