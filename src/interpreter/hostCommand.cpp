/*
 * Runs a line through the shell in the host directory of the current drive, in one of two ways.
 * One starts a child and waits for it, so the interpreter goes on afterwards. The other replaces
 * this process and returns only on failure, with an exit code.
 */
#include "interpreter/hostCommand.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "interpreter/interpreterOutput.hpp"
#include "system/drives.hpp"
#include "system/hostProcess.hpp"

namespace {

constexpr const char* shellPath = "/bin/sh";
constexpr int cannotRun = 127;

void reportCannotRun(int failure) {
  writeError(std::string("Cannot run ") + shellPath + ": " + std::strerror(failure) + "\r\n");
}

// Ignores a signal while it lives; the disposition found is put back.
struct IgnoredSignal {
  explicit IgnoredSignal(int signalNumber) : number(signalNumber) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(number, &ignore, &saved);
  }
  ~IgnoredSignal() { sigaction(number, &saved, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  int number;
  struct sigaction saved{};
};

}  // namespace

void runHostCommand(const std::string& hostLine) {
  HostProgram shell;
  shell.path = shellPath;
  shell.arguments = {"sh", "-c", hostLine};
  shell.directory = currentHostDirectory();
  for (char** entry = environ; *entry != nullptr; ++entry) shell.environment.emplace_back(*entry);
  // Set before the child starts and held until the wait ends, so Ctrl+C at the terminal does not
  // end the interpreter meanwhile. Each return, the failed start included, restores both signals.
  IgnoredSignal interrupt(SIGINT);
  IgnoredSignal quit(SIGQUIT);
  int failure = 0;
  pid_t child = startHostProgram(shell, failure);
  if (child < 0) {
    reportCannotRun(failure);
    return;
  }
  waitForChild(child);
}

int becomeHostCommand(const std::string& hostLine) {
  if (chdir(currentHostDirectory().c_str()) != 0) {
    writeError("Invalid directory\r\n");
    return 1;
  }
  const char* arguments[] = {"sh", "-c", hostLine.c_str(), nullptr};
  execv(shellPath, const_cast<char* const*>(arguments));
  // Reached only when execv failed, since success never returns; errno is read at once, before
  // another call can change it.
  reportCannotRun(errno);
  return cannotRun;
}
