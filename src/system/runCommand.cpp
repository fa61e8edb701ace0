// The running of a command line: the command tail built as DOS builds it, the terminal handed to
// the command interpreter and taken back, the interpreter file checked, the interpreter started on
// the timer's drives and its drive table taken over at its end. Also the COMSPEC that the program
// provides at start when the environment has none.

#include "system/runCommand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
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
#include "system/dosNames.hpp"
#include "system/driveHandOver.hpp"
#include "system/drives.hpp"
#include "system/fileTrust.hpp"
#include "system/hostProgram.hpp"
#include "system/interpreterPath.hpp"

namespace {

// The longest command text that the interpreter's command line can carry.
constexpr std::size_t maxCommandLength = 124;

// The interpreter.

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

CommandEnd commandEnd;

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

// The interpreter file.

// The interpreter file that COMSPEC names, opened to be looked at (not read: it need only be
// executable), with its status.
struct InterpreterFile {
  std::string path;
  int fd = -1;
  struct stat status {};
  InterpreterFile() = default;
  ~InterpreterFile() {
    if (fd >= 0) close(fd);
  }
  InterpreterFile(const InterpreterFile&) = delete;
  InterpreterFile& operator=(const InterpreterFile&) = delete;
};

// Finds and opens the interpreter file and checks that it may run commands as the user: owned by
// the user or root, not writable by others (group-writable only with the owner's private group),
// not in a folder that others may write without the sticky bit. The errno of a file that cannot
// be started or is not trusted, else 0.
int openInterpreterFile(const Text& interpreter, InterpreterFile& file) {
  try {
    file.path = hostFileName(interpreter);
  } catch (const RuntimeError&) {
    return ENOENT;  // the interpreter's directory does not exist, or its drive is not mapped
  }
  file.fd = open(file.path.c_str(), O_PATH | O_CLOEXEC);
  if (file.fd < 0 || fstat(file.fd, &file.status) != 0) return errno;
  try {
    if (trustOfFile(file.fd, file.path) != FileTrust::trusted) return EACCES;
  } catch (const RuntimeError&) {
    return EACCES;  // its status or its folder's cannot be read: not to be trusted
  }
  return 0;
}

// Running the command.

// Runs the interpreter with the command line in the current directory and takes over the drive
// table that it hands back. The errno of a failed start, 0 once the interpreter has ended.
int runInterpreter(const InterpreterFile& file, const Text& commandLine) {
  HostProgram program;
  program.path = file.path;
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
  auto started = std::chrono::steady_clock::now();
  pid_t child = startHostProgram(program, failure);
  close(channel.writeEnd);
  channel.writeEnd = -1;
  if (child >= 0) {
    std::string handedBack =
        waitForChildReading(child, channel.readEnd, handBackLimit, &commandEnd.waitStatus);
    commandEnd.duration = std::chrono::steady_clock::now() - started;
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
    commandEnd = CommandEnd{};
    int failure = 0;
    {
      TerminalHandOver handOver;
      InterpreterFile file;
      failure = openInterpreterFile(interpreter, file);
      if (failure == 0) failure = runInterpreter(file, commandLineOf(tail));
    }
    checkProgramEnd();
    if (failure == ENOMEM || failure == EAGAIN) throwError(outOfMemory);
    if (failure != 0) throwError(illegalFunctionCall);
  });
}

const CommandEnd& lastCommandEnd() { return commandEnd; }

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
