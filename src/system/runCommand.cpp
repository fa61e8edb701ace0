#include "system/runCommand.hpp"

#include <cerrno>
#include <unistd.h>

#include "console/consoleOutput.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "system/commandTail.hpp"
#include "system/interpreterPath.hpp"
#include "system/driveChannel.hpp"
#include "system/drives.hpp"
#include "system/errorTrap.hpp"
#include "system/hostProcess.hpp"
#include "system/signals.hpp"

namespace {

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
    takeOverCursor();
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
  program.directory = currentHostDirectory();
  program.environment = interpreterEnvironment(environ, channel, driveTable());
  program.keepOpen.push_back(channel.writeEnd);

  int failure = 0;
  pid_t child = startHostProgram(program, failure);
  close(channel.writeEnd);
  channel.writeEnd = -1;
  if (child >= 0) {
    std::string handedBack = waitForChildReading(child, channel.readEnd, handBackLimit);
    takeOverDriveState(driveTable(), handedBack, channel.token);
  }
  closeDriveChannel(channel);
  return failure;
}

}  // namespace

// A SIGTERM or SIGHUP that arrives while the interpreter runs ends the program once the
// interpreter has ended and the terminal is back: the interpreter is not cut off in the middle of
// its command, and the timer's own end still restores the terminal.
void runCommand(const Text& command, CallSite site) {
  serviceCall(site, [&] {
    Text tail = commandTail(command);
    Text interpreter = interpreterPath();
    int failure = 0;
    {
      TerminalHandOver handOver;
      failure = runInterpreter(interpreter, commandLineOf(tail));
    }
    checkEndRequest();
    if (failure == ENOMEM || failure == EAGAIN) throwError(outOfMemory);
    if (failure != 0) throwError(illegalFunctionCall);
  });
}
