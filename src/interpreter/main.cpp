// The command interpreter that the timer runs for its commands, in the place of DOS's: given
// "/C " and a command line, it performs that line and ends; without an argument it prompts for
// command lines. cd, chdir and a bare "X:" act on the timer's drives, which it receives from the
// timer and hands back at its end; every other line goes to the host's shell.

#include "interpreter/interpreterOutput.hpp"
#include "interpreter/session.hpp"
#include "system/driveChannel.hpp"
#include "system/drives.hpp"
#include "system/programEnd.hpp"

namespace {

// "/C " and the command line: the rest, blanks included; "/C" alone is an empty command line.
bool isOneCommand(const char* argument) {
  return argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c');
}

Text commandOf(const char* argument) {
  const char* rest = argument + 2;
  if (*rest == ' ') ++rest;
  return Text(rest);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  try {
    if (argumentCount > 2 || (argumentCount == 2 && !isOneCommand(arguments[1]))) {
      writeError("Usage: tarnwick-command [/C command]\r\n");
      return 1;
    }
    // Without a drive table from the timer the drives start as the timer's do.
    if (!receiveDriveState()) startDrives();
    int exitCode = argumentCount == 2 ? performOneCommand(commandOf(arguments[1])) : interactiveSession();
    handBackDriveState();
    return exitCode;
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
}
