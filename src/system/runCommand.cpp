// The running of a command line: the command tail built as DOS builds it, the terminal handed to
// the command interpreter and taken back, the interpreter file checked, the interpreter started on
// the timer's drives and its drive table taken over at its end. A line that the project's own
// interpreter would hand to the shell is started as that shell straight away, one program start
// sooner. Also the COMSPEC that the program provides at start when the environment has none, and
// the identity of the project's interpreter found then.

#include "system/runCommand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/cp437.hpp"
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
#include "system/interpreterCommand.hpp"
#include "system/interpreterPath.hpp"

namespace {

// The interpreter.

constexpr int driveZ = 'Z' - 'A';

// Why the project's own interpreter on drive Z: cannot be started (0 when it can), and the host
// path that says so: the file found for it, or the one that the folder of drive Z: lacks. The
// file's status goes to `status`.
int ownInterpreterFailure(std::string& path, struct stat& status) {
  const std::string& root = drives().hostRoot[driveZ];
  path = joinHostPath(root.empty() ? interpreterHostDirectory() : root, interpreterFileName);
  try {
    std::string found = hostFileName(ownInterpreterPath());  // its name matches in any case
    if (access(found.c_str(), F_OK) == 0) path = found;
  } catch (const RuntimeError&) {
    // drive Z: is not mapped, or its folder cannot be read: the plain path tells why
  }
  if (stat(path.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// A file as the project's interpreter is known by: another file, or the same one replaced or
// written over since, is another interpreter.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
};

FileIdentity identityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_ctim};
}

bool sameIdentity(const FileIdentity& one, const FileIdentity& other) {
  return one.device == other.device && one.inode == other.inode && one.size == other.size &&
         one.changed.tv_sec == other.changed.tv_sec && one.changed.tv_nsec == other.changed.tv_nsec;
}

// The project's own interpreter as found at start, when it was found.
std::optional<FileIdentity> ownInterpreter;

CommandEnd commandEnd;

// More than any drive table needs; a longer hand-back is not a table of ours.
constexpr std::size_t handBackLimit = 1 << 20;

// The terminal belongs to the interpreter while this lives: the screen drawn with the cursor shown
// where the interpreter's output will begin, the terminal in its start settings with its own
// window title, and Ctrl+C and Ctrl+\ left to the interpreter, as system(3) does. The end takes
// everything back (the next frame saves the title and sets the program's again), whether the
// interpreter ran or not; where the interpreter left the cursor is asked of the terminal when the
// screen next needs it, so that the "cd\" after a launch's command costs no question.
struct TerminalHandOver {
  TerminalHandOver() {
    showCursor();
    renderFrame();
    flushStandardOutput();
    giveTitleBack();
    leaveRawMode();
    ignoreInterrupts(true);
  }
  ~TerminalHandOver() {
    enterRawMode();
    leaveCursorWithTerminal(askCursorPosition);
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
  FileTrust trust = FileTrust::trusted;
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
    file.trust = trustOfStatus(file.status, file.path);
  } catch (const RuntimeError&) {
    return EACCES;  // its status or its folder's cannot be read: not to be trusted
  }
  return file.trust == FileTrust::trusted ? 0 : EACCES;
}

bool hasFileCapabilities(const std::string& path) {
  return getxattr(path.c_str(), "security.capability", nullptr, 0) >= 0;
}

// Whether the file is the project's own interpreter as found at start, and one that starts without
// privileges: a set-ID file, or one with file capabilities, is started as such, so that it refuses.
bool isOwnPlainInterpreter(const InterpreterFile& file) {
  return ownInterpreter && sameIdentity(*ownInterpreter, identityOf(file.status)) &&
         (file.status.st_mode & (S_ISUID | S_ISGID)) == 0 && !hasFileCapabilities(file.path);
}

// Why exec would refuse the interpreter file, else 0: not executable for the user, or on a file
// system mounted noexec (access(2) refuses that too).
int interpreterStartFailure(const InterpreterFile& file) {
  return faccessat(AT_FDCWD, file.path.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Running the command.

// Waits for the command's process, once it has started: the one wait of both ways to start a
// line, after the caller's note of the start. What arrives on `handBack` meanwhile (-1 for none)
// is given; the end goes to commandEnd. A hang-up of the terminal meanwhile reaches the process
// as SIGHUP, and ends the program after it.
std::string waitForCommand(pid_t child, int handBack, const CommandNotes& notes,
                           std::chrono::steady_clock::time_point started) {
  if (notes.started) notes.started();
  HangUpWatch hangUp{terminal().fd};
  std::string handedBack =
      waitForChildReading(child, handBack, handBackLimit, &commandEnd.waitStatus, &hangUp);
  commandEnd.duration = std::chrono::steady_clock::now() - started;
  if (hangUp.hungUp) noteTerminalHungUp();
  return handedBack;
}

// A line that does not reach the shell ends as the interpreter ends it, once started: its message
// on standard error and its exit code.
void refuseShellLine(const ShellRefusal& refusal, const CommandNotes& notes,
                     std::chrono::steady_clock::time_point started) {
  if (notes.started) notes.started();
  writeAll(STDERR_FILENO, refusal.message);
  commandEnd.waitStatus = W_EXITCODE(refusal.exitCode, 0);
  commandEnd.duration = std::chrono::steady_clock::now() - started;
}

bool canEnter(const std::string& directory) {
  struct stat status {};
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) == 0;
}

// Starts the line as the project's interpreter would start it, as /bin/sh -c in the host directory
// of the current directory, with the program's environment, and waits for it; the drive table
// stays as it is, as the interpreter hands it back unchanged. The interpreter's own outcomes stay:
// a directory that cannot be entered, a shell that cannot be started. The errno of a failed start
// for lack of memory or processes (the interpreter would not have started either), else 0.
int runShellLine(const Text& command, const CommandNotes& notes) {
  auto started = std::chrono::steady_clock::now();
  std::string directory = currentHostDirectory();
  if (!canEnter(directory)) {
    refuseShellLine(invalidDirectoryRefusal(), notes, started);
    return 0;
  }
  HostProgram shell{hostShellPath,
                    hostShellArguments(hostTextOf(command)),
                    directory,
                    commandEnvironment(environ),
                    {}};
  int failure = 0;
  pid_t child = startHostProgram(shell, failure);
  if (child < 0) {
    if (failure == ENOMEM || failure == EAGAIN) return failure;
    refuseShellLine(cannotRunShellRefusal(failure), notes, started);
    return 0;
  }
  waitForCommand(child, -1, notes, started);
  return 0;
}

// Runs the interpreter with the command line in the current directory and takes over the drive
// table that it hands back. The errno of a failed start, 0 once the interpreter has ended.
int runInterpreter(const InterpreterFile& file, const Text& commandLine,
                   const CommandNotes& notes) {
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
    std::string handedBack = waitForCommand(child, channel.readEnd, notes, started);
    DriveTable table = drives();
    if (takeOverDriveState(table, handedBack, channel.token)) setDrives(table);
  }
  closeDriveChannel(channel);
  return failure;
}

// How the command line is to start: the interpreter file found and checked, and whether the line
// goes straight to the shell, as the project's own interpreter would give it to the shell. Either
// way the interpreter file must be one that could be started. The errno of a file that cannot
// be, else 0.
int chooseStart(const Text& interpreter, const Text& command, InterpreterFile& file,
                bool& straightToShell) {
  straightToShell = false;
  if (int failure = openInterpreterFile(interpreter, file)) return failure;
  straightToShell =
      interpreterCommandOf(command).kind == CommandKind::hostCommand && isOwnPlainInterpreter(file);
  return straightToShell ? interpreterStartFailure(file) : 0;
}

// Runs the command line as chooseStart decides. The errno of a failed start, else 0.
int runThroughInterpreter(const Text& interpreter, const Text& command, const Text& tail,
                          const CommandNotes& notes) {
  InterpreterFile file;
  bool straightToShell = false;
  if (int failure = chooseStart(interpreter, command, file, straightToShell)) return failure;
  if (straightToShell) return runShellLine(command, notes);
  return runInterpreter(file, commandLineOf(tail), notes);
}

// Why the host would not start the interpreter file as a program (not run here: started, it is
// found out only by the start): it is no plain file, not executable for the user, or neither a
// compiled program nor a script.
int programStartFailure(const InterpreterFile& file) {
  if (S_ISDIR(file.status.st_mode)) return EISDIR;
  if (!S_ISREG(file.status.st_mode)) return EACCES;
  if (int failure = interpreterStartFailure(file)) return failure;
  int readable = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (readable < 0) return 0;  // a program may be executable and not readable
  char magic[4] = {};
  ssize_t got = read(readable, magic, sizeof magic);
  close(readable);
  bool program = got == 4 && std::memcmp(magic,
                                         "\x7f"
                                         "ELF",
                                         4) == 0;
  bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
  return program || script ? 0 : ENOEXEC;
}

}  // namespace

// A SIGTERM or SIGHUP that arrives while the interpreter runs, or a terminal that hung up
// meanwhile, ends the program once the interpreter has ended, its end is noted and the terminal
// is back: the interpreter is not cut off in the middle of its command (only a hang-up passes
// SIGHUP on to it), and the timer's own end still restores the terminal.
void runCommand(const Text& command, const CommandNotes& notes, CallSite site) {
  serviceCall(site, [&] {
    Text tail = commandTail(command);
    Text interpreter = interpreterPath();
    commandEnd = CommandEnd{};
    int failure = 0;
    {
      TerminalHandOver handOver;
      failure = runThroughInterpreter(interpreter, command, tail, notes);
    }
    if (failure == 0 && notes.ended) notes.ended(commandEnd);
    checkProgramEnd();
    if (failure == ENOMEM || failure == EAGAIN) throwError(outOfMemory);
    if (failure != 0) throwError(illegalFunctionCall);
  });
}

CommandStart commandStartOf(const Text& command) {
  CommandStart start;
  start.interpreter = interpreterPath();
  InterpreterFile file;
  start.failure = chooseStart(start.interpreter, command, file, start.straightToShell);
  start.hostPath = file.path;
  start.trust = file.trust;
  if (start.failure == 0 && !start.straightToShell) start.failure = programStartFailure(file);
  return start;
}

Text commandTail(const Text& command, CallSite site) {
  return serviceCall(site, [&] {
    if (command.size() > longestCommand) throwError(illegalFunctionCall);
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
  std::string path;
  struct stat status {};
  int failure = ownInterpreterFailure(path, status);
  ownInterpreter.reset();
  if (failure == 0) ownInterpreter = identityOf(status);
  if (firstComspec(environ) != nullptr) return;
  if (failure != 0) {
    std::string drive = driveSetting(driveZ);
    startUpFailure(path + ": " + std::strerror(failure) + " (the command interpreter " +
                   ownInterpreterPath() + ", as COMSPEC is not set" +
                   (drive.empty() ? "" : "; " + drive) + ")");
  }
  setenv("COMSPEC", ownInterpreterPath().c_str(), 1);
}
