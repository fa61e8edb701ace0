/*
 * Starts a program by fork and exec, watches it and ends it. The child prepares itself in
 * `startChild` and reports a failure through a pipe, which `spawnProgram` reads before it returns,
 * so a pid returned belongs to a program whose exec succeeded. `statusIfEnded` only looks; the pid
 * stays reserved until `endChild` or `killAndReap` reaps it, which should happen once for each
 * child.
 */
#include "support/spawnProcess.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

ExitStatus statusFrom(int waitStatus) {
  ExitStatus status;
  if (WIFEXITED(waitStatus)) {
    status.exited = true;
    status.code = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status.signal = WTERMSIG(waitStatus);
  }
  return status;
}

// Between fork and exec only async-signal-safe calls: the test may have other threads.
[[noreturn]] void startChild(const ProgramSetup& setup, const ChildDescriptors& descriptors,
                             char* const* argv, char* const* envp, int failurePipe, pid_t parent) {
  // A test killed by its time limit takes the program along instead of leaving it running.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal would come; a changed parent pid
  // shows that.
  if (getppid() != parent) _exit(127);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : setup.blockedSignals) sigaddset(&blocked, number);
  // The mask survives exec, so it is set outright and nothing blocked in the test's thread is
  // passed on.
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, so each goes back to its default. The calls for
  // SIGKILL and SIGSTOP fail, which does no harm.
  for (int number = 1; number < NSIG; ++number) sigaction(number, &standard, nullptr);

  // Only a session leader without a terminal can take a controlling one, so setsid comes before
  // TIOCSCTTY.
  bool failed = setsid() < 0;
  if (!failed && descriptors.controllingTerminal >= 0) {
    failed = ioctl(descriptors.controllingTerminal, TIOCSCTTY, 0) != 0;
  }
  int wanted[3] = {descriptors.input, descriptors.output, descriptors.error};
  for (int target = 0; target < 3 && !failed; ++target) {
    failed = dup2(wanted[target], target) < 0;
  }
  if (!failed && !setup.workingDirectory.empty()) {
    failed = chdir(setup.workingDirectory.c_str()) != 0;
  }
  if (!failed) execve(setup.binary.c_str(), argv, envp);
  // Once a step fails the later ones are skipped, so errno is still that of the first failure.
  int error = errno;
  ssize_t ignored = write(failurePipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::string ExitStatus::text() const {
  if (exited) return "exit code " + std::to_string(code);
  if (signal != 0) return "killed by signal " + std::to_string(signal);
  return "still running";
}

pid_t spawnProgram(const ProgramSetup& setup, const ChildDescriptors& descriptors) {
  std::vector<std::string> arguments{setup.binary};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<std::string> environment = environmentFor(setup);
  std::vector<char*> argv;
  // argv and envp point into the strings of these vectors, which must not change or go before the
  // fork.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int failurePipe[2];
  // Close-on-exec makes the pipe tell the outcome: a successful exec closes the write end and the
  // read gets 0 bytes, while a failure sends errno.
  if (pipe2(failurePipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(failurePipe[0]);
    close(failurePipe[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) startChild(setup, descriptors, argv.data(), envp.data(), failurePipe[1], parent);
  // With the parent's own write end open, the read below would never see the end of the pipe.
  close(failurePipe[1]);
  int childError = 0;
  ssize_t got;
  do {
    got = read(failurePipe[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(failurePipe[0]);
  if (got > 0) {
    int status = 0;
    // The failed child is reaped here, as the caller gets no pid to do it with.
    waitpid(pid, &status, 0);
    throw std::runtime_error("cannot start " + setup.binary + ": " + std::strerror(childError));
  }
  return pid;
}

std::optional<ExitStatus> statusIfEnded(pid_t pid) {
  siginfo_t info{};
  int got;
  do {
    got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (got < 0 && errno == EINTR);
  // With WNOHANG, waitid also returns 0 when nothing has ended; si_pid then stays 0, which tells
  // the two apart.
  if (got != 0 || info.si_pid != pid) return std::nullopt;
  ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.exited = true;
    status.code = info.si_status;
  } else {
    status.signal = info.si_status;
  }
  return status;
}

bool isStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t nameEnd = line.rfind(')');
  // The state letter stands two places after the name's ')': in "7 (a b) T" that is index 6, and
  // the T index 8.
  return nameEnd != std::string::npos && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'T';
}

ExitStatus killAndReap(pid_t pid) {
  kill(-pid, SIGKILL);
  // Reaches the child itself even when no group bears its number.
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return statusFrom(status);
}

void endChild(pid_t pid, bool ended) {
  // Negated, 0 would signal the test's own group, and waitpid(-1) would reap any child.
  if (pid <= 0) return;
  if (!ended) {
    killAndReap(pid);
    return;
  }
  // The child's zombie still holds its number, and so its group's: what it left in the group
  // goes, and no other process's group can be hit.
  kill(-pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}
