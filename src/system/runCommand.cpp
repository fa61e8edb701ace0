#include "system/runCommand.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "console/keyboard.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "system/driveHandOver.hpp"
#include "system/drives.hpp"

namespace {

// Host programs.

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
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

// The interpreter.

constexpr const char* comspecPrefix = "COMSPEC=";
constexpr std::size_t comspecPrefixLength = 8;

const char* firstComspec(char** environment) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, comspecPrefix, comspecPrefixLength) == 0) return *entry;
  }
  return nullptr;
}

constexpr int driveZ = 'Z' - 'A';

// Why the project's own interpreter on drive Z: cannot be started (0 when it can), and the host
// path that says so: the file found for it, or the one that the folder of drive Z: lacks.
int ownInterpreterFailure(std::string& path) {
  const std::string& root = drives().hostRoot[driveZ];
  path = joinHostPath(root.empty() ? interpreterHostDirectory() : root, interpreterFileName);
  try {
    std::string found = hostFileName(ownInterpreterPath());  // its name matches in any case
    if (access(found.c_str(), F_OK) == 0) path = found;
  } catch (const RuntimeError&) {
    // drive Z: is not mapped, or its folder cannot be read: the plain path tells why
  }
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// More than any drive table needs; a longer hand-back is not a table of ours.
constexpr std::size_t handBackLimit = 1 << 20;

// The terminal belongs to the interpreter while this lives: the screen drawn with the cursor shown
// where the interpreter's output will begin, the terminal in its start settings, and Ctrl+C and
// Ctrl+\ left to the interpreter, as system(3) does. The end takes everything back, whether the
// interpreter ran or not.
struct TerminalHandOver {
  TerminalHandOver() {
    showCursor();
    renderFrame();
    flushStandardOutput();
    leaveRawMode();
    ignoreInterrupts(true);
  }
  ~TerminalHandOver() {
    enterRawMode();
    std::optional<CursorReport> position = askCursorPosition();
    const TextScreen& screen = textScreen();
    takeOverCursor(position ? position->row : screen.cursorRow,
                   position ? position->column : screen.cursorColumn);
    forgetTerminalContent();
    ignoreInterrupts(false);
  }
  TerminalHandOver(const TerminalHandOver&) = delete;
  TerminalHandOver& operator=(const TerminalHandOver&) = delete;
};

// Runs the interpreter with the command line in the current directory and takes over the drive
// table that it hands back. The errno of a failed start, 0 once the interpreter has ended.
int runInterpreter(const Text& interpreter, const Text& commandLine) {
  HostProgram program;
  try {
    program.path = hostFileName(interpreter);
  } catch (const RuntimeError&) {
    return ENOENT;  // the interpreter's directory does not exist, or its drive is not mapped
  }
  DriveChannel channel;
  if (int failure = openDriveChannel(channel)) return failure;
  program.arguments.push_back(program.path);
  if (!commandLine.empty()) program.arguments.push_back(commandLine);
  // A command may have removed the current directory: the interpreter then starts above it, so
  // that the "cd\" that follows a launch still runs.
  program.directory = existingHostDirectory();
  program.environment = interpreterEnvironment(environ, channel, drives());
  program.keepOpen.push_back(channel.writeEnd);

  int failure = 0;
  pid_t child = startHostProgram(program, failure);
  close(channel.writeEnd);
  channel.writeEnd = -1;
  if (child >= 0) {
    std::string handedBack = waitForChildReading(child, channel.readEnd, handBackLimit);
    DriveTable table = drives();
    if (takeOverDriveState(table, handedBack, channel.token)) setDrives(table);
  }
  closeDriveChannel(channel);
  return failure;
}

}  // namespace

// A SIGTERM or SIGHUP that arrives while the interpreter runs, or a terminal that hung up
// meanwhile, ends the program once the interpreter has ended and the terminal is back: the
// interpreter is not cut off in the middle of its command, and the timer's own end still restores
// the terminal.
void runCommand(const Text& command, CallSite site) {
  serviceCall(site, [&] {
    Text tail = commandTail(command);
    Text interpreter = interpreterPath();
    int failure = 0;
    {
      TerminalHandOver handOver;
      failure = runInterpreter(interpreter, commandLineOf(tail));
    }
    checkProgramEnd();
    if (failure == ENOMEM || failure == EAGAIN) throwError(outOfMemory);
    if (failure != 0) throwError(illegalFunctionCall);
  });
}

Text commandTail(const Text& command, CallSite site) {
  return serviceCall(site, [&] {
    if (command.size() > maxCommandLength) throwError(illegalFunctionCall);
    Text tail;
    if (command.empty()) {
      tail.push_back('\0');
    } else {
      tail.push_back(static_cast<char>(3 + command.size()));
      tail += "/C ";
      tail += command;
    }
    tail.push_back('\r');
    return tail;
  });
}

Text commandLineOf(const Text& tail) {
  if (tail.size() < 2) return {};
  return tail.substr(1, tail.size() - 2);
}

Text interpreterPath(char** environment) {
  const char* found = firstComspec(environment);
  return found != nullptr ? Text(found + comspecPrefixLength) : Text("\\COMMAND.COM");
}

Text interpreterPath() { return interpreterPath(environ); }

Text ownInterpreterPath() { return upperCase(Text("Z:\\") + interpreterFileName); }

void provideComspec() {
  if (firstComspec(environ) != nullptr) return;
  std::string path;
  if (int failure = ownInterpreterFailure(path)) {
    std::string drive = driveSetting(driveZ);
    startUpFailure(path + ": " + std::strerror(failure) + " (the command interpreter " +
                   ownInterpreterPath() + ", as COMSPEC is not set" +
                   (drive.empty() ? "" : "; " + drive) + ")");
  }
  setenv("COMSPEC", ownInterpreterPath().c_str(), 1);
}

pid_t startHostProgram(const HostProgram& program, int& failure) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // A descriptor duplicated onto itself loses its close-on-exec flag in the child only.
  for (int fd : program.keepOpen) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  if (!program.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, program.directory.c_str());
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> arguments = pointersTo(program.arguments);
  std::vector<char*> environment = pointersTo(program.environment);
  pid_t child = -1;
  failure = posix_spawn(&child, program.path.c_str(), &actions, &attributes, arguments.data(),
                        environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failure == 0 ? child : -1;
}

void waitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

std::string waitForChildReading(pid_t child, int fd, std::size_t limit) {
  std::string collected;
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // A process descriptor becomes readable when the child ends (glibc's header for the wrapper
  // lacks C linkage, so the call is made directly).
  int childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool open = true;
  // Without a process descriptor the child's end is waited for first; a table fits the pipe.
  while (childFd >= 0) {
    pollfd watched[2] = {{childFd, POLLIN, 0}, {fd, POLLIN, 0}};
    int ready = poll(watched, open ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (open && watched[1].revents != 0) open = readAvailable(fd, collected, limit);
    if (watched[0].revents != 0) break;
  }
  if (childFd >= 0) close(childFd);
  waitForChild(child);
  if (open) readAvailable(fd, collected, limit);
  return collected;
}
