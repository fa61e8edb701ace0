#pragma once
#include <string>
#include <vector>

#include "base/text.hpp"

// Who performs a command line that the command interpreter is given. The interpreter performs the
// DOS forms of the drive commands itself: cd and chdir ("cd", "cd \dir", "cd c:\dir", and written
// without a blank, "cd\", "cd\dir", "cd.." and "cd..\dir"), a bare drive change ("X:") and exit,
// without regard to case. Every other line goes to /bin/sh -c as it stands: any line that holds
// one of the shell's control operators (&&, ||, ;, |, >, <, &, $( or a backquote), and any whose
// first word, cut at blanks only, is none of these ("cd.sh", "exit.sh").

// What a command line asks of the interpreter.
enum class CommandKind {
  nothing,          // a blank line
  changeDirectory,  // cd or chdir; `argument` is the path, empty to show the current directory
  selectDrive,      // a bare "X:"; `argument` is the letter, in capitals
  leave,            // exit
  hostCommand,      // for the host's shell; `argument` is the line as given
};

// A command line read: its kind and the part of the line that the kind needs.
struct InterpreterCommand {
  CommandKind kind = CommandKind::nothing;
  Text argument;
};

// Reads a command line as the interpreter performs it (see above); blanks around it do not count.
InterpreterCommand interpreterCommandOf(const Text& line);

// The host's shell, which performs every line of the hostCommand kind: /bin/sh -c and the line in
// the host's characters, in the host directory of the current directory, with the environment of
// the interpreter's caller. The interpreter becomes it; for the project's own interpreter the
// timer starts it in the same way itself.
inline constexpr const char* hostShellPath = "/bin/sh";

// The shell's arguments for a line: "sh", "-c" and the line.
std::vector<std::string> hostShellArguments(const std::string& hostLine);

// What the interpreter says on standard error, and the exit code it ends with, when the line does
// not reach the shell: the current directory cannot be entered ("Invalid directory", 1), or the
// shell cannot be started ("Cannot run /bin/sh: " and the cause, 127).
struct ShellRefusal {
  std::string message;
  int exitCode = 0;
};
ShellRefusal invalidDirectoryRefusal();
ShellRefusal cannotRunShellRefusal(int error);
