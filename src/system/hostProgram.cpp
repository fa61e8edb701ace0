// Starting a host program and waiting for it, as system(3) does, with posix_spawn: default signal
// dispositions and no blocked signal in the child, a chosen directory and environment. The wait
// survives signals, can read a pipe meanwhile and passes a hang-up of the terminal on to the
// child. The timer and the command interpreter both use it; it needs nothing else of the
// platform.

#include "system/hostProgram.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) {
    // posix_spawn takes char* const[] for C's sake, as execv does, and writes none of the texts.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Everything that arrives now, without waiting; false at the end of the data.
bool readAvailable(int fd, std::string& collected, std::size_t limit) {
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 && errno == EAGAIN;
    std::size_t room = limit > collected.size() ? limit - collected.size() : 0;
    collected.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
}

// Sets up what the child gets: the descriptors kept open, the directory, the signals as
// system(3) leaves them. The error number of the first call that fails (a descriptor that does
// not exist: EBADF), else 0; a start that cannot be set up does not start.
int setUpChild(const HostProgram& program, posix_spawn_file_actions_t& actions,
               posix_spawnattr_t& attributes) {
  // A descriptor duplicated onto itself loses its close-on-exec flag in the child only.
  for (int fd : program.keepOpen) {
    if (int failure = posix_spawn_file_actions_adddup2(&actions, fd, fd)) return failure;
  }
  if (!program.directory.empty()) {
    if (int failure = posix_spawn_file_actions_addchdir_np(&actions, program.directory.c_str()))
      return failure;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  if (int failure = posix_spawnattr_setsigdefault(&attributes, &all)) return failure;
  if (int failure = posix_spawnattr_setsigmask(&attributes, &none)) return failure;
  return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

pid_t startHostProgram(const HostProgram& program, int& failure) {
  posix_spawn_file_actions_t actions;
  failure = posix_spawn_file_actions_init(&actions);
  if (failure != 0) return -1;
  posix_spawnattr_t attributes;
  failure = posix_spawnattr_init(&attributes);
  if (failure != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t child = -1;
  failure = setUpChild(program, actions, attributes);
  if (failure == 0) {
    std::vector<char*> arguments = pointersTo(program.arguments);
    std::vector<char*> environment = pointersTo(program.environment);
    failure = posix_spawn(&child, program.path.c_str(), &actions, &attributes, arguments.data(),
                          environment.data());
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failure == 0 ? child : -1;
}

int waitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

std::string waitForChildReading(pid_t child, int fd, std::size_t limit, int* waitStatus,
                                HangUpWatch* hangUp) {
  std::string collected;
  bool open = fd >= 0;
  if (open) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  int watchedTerminal = hangUp != nullptr ? hangUp->fd : -1;
  // A process descriptor becomes readable when the child ends (glibc's header for the wrapper
  // lacks C linkage, so the call is made directly).
  int childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  // Without a process descriptor the child's end is waited for first; a table fits the pipe.
  // poll passes over the entries whose descriptor is negative.
  while (childFd >= 0) {
    pollfd watched[3] = {
        {childFd, POLLIN, 0}, {open ? fd : -1, POLLIN, 0}, {watchedTerminal, 0, 0}};
    int ready = poll(watched, 3, -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (open && watched[1].revents != 0) open = readAvailable(fd, collected, limit);
    if (watched[2].revents != 0) {
      // A hang-up stays reported: the terminal is watched no more, and the child told once.
      watchedTerminal = -1;
      if ((watched[2].revents & (POLLHUP | POLLERR)) != 0) {
        hangUp->hungUp = true;
        kill(child, SIGHUP);
      }
    }
    if (watched[0].revents != 0) break;
  }
  if (childFd >= 0) close(childFd);
  int status = waitForChild(child);
  if (waitStatus != nullptr) *waitStatus = status;
  if (open) readAvailable(fd, collected, limit);
  return collected;
}
