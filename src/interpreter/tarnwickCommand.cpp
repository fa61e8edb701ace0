// The command interpreter that the timer runs for its commands, in the place of DOS's: given
// "/C " and a command line, it performs that line and ends; without an argument it prompts for
// command lines. It performs exit and the DOS forms of cd, chdir and a bare "X:" itself, on the
// timer's drives, which it receives from the timer and hands back at its end; every other line,
// any with a shell control operator among them, goes to the host's shell.

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "system/driveHandOver.hpp"
#include "system/drives.hpp"
#include "system/hostProgram.hpp"
#include "system/interpreterCommand.hpp"

namespace {

// Output. The interpreter's own messages are written at once: the commands it runs write to the
// same places.

void writeOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }
void writeError(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

// The commands on the drives, as DOS's perform them. Each gives what it prints (a line with its
// line end, or nothing) and tells whether it succeeded.

struct DriveCommandResult {
  bool succeeded = true;
  std::string output;  // for standard output
  std::string error;   // for standard error
};

bool isMapped(int drive) { return drive >= 0 && drive < 26 && !drives().hostRoot[drive].empty(); }

DriveCommandResult failure(const char* message) {
  return {false, {}, std::string(message) + lineEndBytes};
}

// The current directory of a drive, in the terminal's characters: "C:\TELIX".
std::string shownDirectory(int drive) { return hostTextOf(dosCurrentDirectory(drive)); }

// cd / chdir: with an empty path, or a bare "X:", shows that drive's current directory;
// otherwise makes the path the current directory of its drive.
DriveCommandResult changeDirectoryCommand(const Text& path) {
  int drive = driveOfPath(path);
  if (!isMapped(drive)) return failure("Invalid drive specification");
  bool namesOnlyDrive = path.size() == 2 && path[1] == ':';
  if (path.empty() || namesOnlyDrive) return {true, shownDirectory(drive) + lineEndBytes, {}};
  try {
    changeDriveDirectory(path);
  } catch (const RuntimeError&) {
    return failure("Invalid directory");
  }
  return {};
}

// A bare "X:": makes the drive the current one.
DriveCommandResult selectDriveCommand(char letter) {
  int drive = driveOfPath(Text(1, letter) + ":");
  if (!isMapped(drive)) return failure("Invalid drive specification");
  selectDrive(drive);
  return {};
}

// The host's shell, for every other command line, in the host directory of the current
// directory.

// The refusal's message, and the exit code it ends with.
int report(const ShellRefusal& refusal) {
  writeError(refusal.message);
  return refusal.exitCode;
}

// Ignores a signal while it lives; the disposition found is put back.
struct IgnoredSignal {
  explicit IgnoredSignal(int signalNumber) : number(signalNumber) {
    saved = setSignalAction(number, signalAction(SIG_IGN));
  }
  ~IgnoredSignal() { setSignalAction(number, saved); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  int number;
  struct sigaction saved {};
};

// Runs the line through /bin/sh -c and waits for it. Meanwhile Ctrl+C and Ctrl+\ reach the
// command only, as with system(3).
void runHostCommand(const std::string& hostLine) {
  HostProgram shell;
  shell.path = hostShellPath;
  shell.arguments = hostShellArguments(hostLine);
  shell.directory = currentHostDirectory();
  for (char** entry = environ; *entry != nullptr; ++entry) shell.environment.emplace_back(*entry);
  IgnoredSignal interrupt(SIGINT);
  IgnoredSignal quit(SIGQUIT);
  int failure = 0;
  pid_t child = startHostProgram(shell, failure);
  if (child < 0) {
    report(cannotRunShellRefusal(failure));
    return;
  }
  waitForChild(child);
}

// Becomes /bin/sh -c with the line, when nothing is to follow it; the exit code of a failure to
// become it.
int becomeHostCommand(const std::string& hostLine) {
  if (chdir(currentHostDirectory().c_str()) != 0) return report(invalidDirectoryRefusal());
  std::vector<std::string> texts = hostShellArguments(hostLine);
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  execv(hostShellPath, arguments.data());
  return report(cannotRunShellRefusal(errno));
}

// Performing command lines.

void show(const DriveCommandResult& result, int& exitCode) {
  writeOutput(result.output);
  writeError(result.error);
  exitCode = result.succeeded ? 0 : 1;
}

// Performs one command line, taken apart as `command`: the drive commands here, anything else
// through the host's shell, which gets `hostLine`, the line in the host's characters. False when
// the line asks the interpreter to end.
bool performCommandLine(const InterpreterCommand& command, const std::string& hostLine,
                        int& exitCode) {
  switch (command.kind) {
    case CommandKind::nothing: return true;
    case CommandKind::leave: return false;
    case CommandKind::changeDirectory:
      show(changeDirectoryCommand(command.argument), exitCode);
      return true;
    case CommandKind::selectDrive:
      show(selectDriveCommand(command.argument[0]), exitCode);
      return true;
    case CommandKind::hostCommand: runHostCommand(hostLine); return true;
  }
  return true;
}

// The "/C" form: performs the one command line and gives the exit code. A command for the shell
// is the last thing the interpreter does: the drive table is handed back and the interpreter
// becomes the shell.
int performOneCommand(const Text& dosLine) {
  InterpreterCommand command = interpreterCommandOf(dosLine);
  if (command.kind == CommandKind::hostCommand) {
    handBackDriveState();
    return becomeHostCommand(hostTextOf(dosLine));
  }
  int exitCode = 0;
  performCommandLine(command, hostTextOf(dosLine), exitCode);
  return exitCode;
}

// The interactive session: a prompt with the current directory ("C:\TELIX>"), a command line
// read, and again, until exit or the end of the input.

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// Ctrl+C at the prompt throws the typed line away and prompts again, as DOS's interpreter does.
void catchInterrupts() {
  setSignalAction(SIGINT, signalAction(onInterrupt));  // no restart: the wait returns
}

// SIGINT is held back while this lives, except in waitForInput: one that comes between a look at
// the flag and the wait then ends the wait at once, instead of the read after the next Enter.
struct HeldInterrupts {
  HeldInterrupts() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &found);
  }
  ~HeldInterrupts() { sigprocmask(SIG_SETMASK, &found, nullptr); }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;
  sigset_t found{};
};

// Waits until standard input can be read, with SIGINT let in for the wait only. False when a
// SIGINT came.
bool waitForInput(const HeldInterrupts& held) {
  sigset_t waitMask = held.found;
  sigdelset(&waitMask, SIGINT);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (!interrupted) {
    if (ppoll(&input, 1, nullptr, &waitMask) > 0 || errno != EINTR) return true;
  }
  return false;
}

enum class LineRead { line, interrupt, end };

// One line of standard input, a byte at a time, so that what follows the line stays for the
// commands that read standard input themselves. A SIGINT before the line is complete, also one
// that came before the call, throws it away.
LineRead readLine(std::string& line) {
  HeldInterrupts held;
  line.clear();
  for (;;) {
    if (!waitForInput(held)) {
      interrupted = 0;
      return LineRead::interrupt;
    }
    char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? LineRead::end : LineRead::line;
    if (byte == '\n') break;
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::line;
}

int interactiveSession() {
  bool fromTerminal = isatty(STDIN_FILENO) == 1;
  catchInterrupts();
  int exitCode = 0;
  std::string line;
  for (;;) {
    writeOutput(shownDirectory(drives().currentDrive) + ">");
    LineRead read = readLine(line);
    if (read == LineRead::interrupt) {
      writeOutput(lineEndBytes);
      continue;
    }
    if (read == LineRead::end) {
      writeOutput(lineEndBytes);
      return 0;
    }
    // A line typed on the terminal is UTF-8; input that is not the terminal is echoed behind the
    // prompt, so that its output reads as a session.
    if (!fromTerminal) writeOutput(line + lineEndBytes);
    bool exact = false;
    Text dosLine = dosTextOf(line, &exact);
    InterpreterCommand command = interpreterCommandOf(exact ? dosLine : Text(line));
    if (!performCommandLine(command, line, exitCode)) return 0;
  }
}

// The arguments: "/C " and the command line, the rest blanks included; "/C" alone is an empty
// command line.

bool isOneCommand(const char* argument) {
  return argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c');
}

Text commandOf(const char* argument) {
  const char* rest = argument + 2;
  if (*rest == ' ') ++rest;
  return Text(rest);
}

}  // namespace

// The C++ runtime's exception state (the C++ ABI's __cxa_get_globals), where the runtime is linked
// in: the runtime's own copy reaches its thread-local data through the loader's TLS resolver, a
// library the interpreter would load for that alone. This one is the executable's own thread-local
// data, which needs none. The layout is the ABI's (caught exceptions, the count of uncaught ones),
// with room for the field that ARM's unwinder adds.
#ifdef TARNWICK_OWN_EXCEPTION_STATE
namespace {
struct ExceptionState {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
  void* propagatingExceptions;
};
thread_local ExceptionState exceptionState{};
}  // namespace
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" ExceptionState* __cxa_get_globals() noexcept { return &exceptionState; }
extern "C" ExceptionState* __cxa_get_globals_fast() noexcept { return &exceptionState; }
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
#endif

int main(int argumentCount, char** arguments) {
  try {
    refusePrivilegedStart();  // before anything of the caller's environment is taken in
    if (argumentCount > 2 || (argumentCount == 2 && !isOneCommand(arguments[1]))) {
      writeError(std::string("Usage: tarnwick-command [/C command]") + lineEndBytes);
      return 1;
    }
    // Without a drive table from the timer the drives start as the timer's do.
    if (!receiveDriveState()) startDrives();
    int exitCode =
        argumentCount == 2 ? performOneCommand(commandOf(arguments[1])) : interactiveSession();
    handBackDriveState();
    return exitCode;
  } catch (const ProgramEnd& end) {
    writeError(startUpFailureText(end, "tarnwick-command"));
    writeOutput(endReportText(end));
    return end.exitCode;
  }
}
