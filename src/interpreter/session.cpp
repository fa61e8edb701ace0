#include "interpreter/session.hpp"

#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>

#include "interpreter/commandLine.hpp"
#include "interpreter/driveCommands.hpp"
#include "interpreter/hostCommand.hpp"
#include "interpreter/hostText.hpp"
#include "interpreter/interpreterOutput.hpp"
#include "system/driveChannel.hpp"

namespace {

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// Ctrl+C at the prompt throws the typed line away and prompts again, as DOS's interpreter does.
void catchInterrupts() {
  struct sigaction action{};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the read returns
  sigaction(SIGINT, &action, nullptr);
}

enum class LineRead { line, interrupt, end };

// One line of standard input, a byte at a time, so that what follows the line stays for the
// commands that read standard input themselves.
LineRead readLine(std::string& line) {
  line.clear();
  for (;;) {
    char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) {
      if (!interrupted) continue;
      interrupted = 0;
      return LineRead::interrupt;
    }
    if (got <= 0) return line.empty() ? LineRead::end : LineRead::line;
    if (byte == '\n') break;
    line.push_back(byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::line;
}

void show(const DriveCommandResult& result, int& exitCode) {
  writeOutput(result.output);
  writeError(result.error);
  exitCode = result.succeeded ? 0 : 1;
}

}  // namespace

bool performCommandLine(const Text& dosLine, const std::string& hostLine, int& exitCode) {
  ParsedCommand command = parseCommandLine(dosLine);
  switch (command.kind) {
    case CommandKind::nothing:
      return true;
    case CommandKind::leave:
      return false;
    case CommandKind::changeDirectory:
      show(changeDirectoryCommand(command.argument), exitCode);
      return true;
    case CommandKind::selectDrive:
      show(selectDriveCommand(command.argument[0]), exitCode);
      return true;
    case CommandKind::hostCommand:
      runHostCommand(hostLine);
      return true;
  }
  return true;
}

int performOneCommand(const Text& dosLine) {
  if (parseCommandLine(dosLine).kind == CommandKind::hostCommand) {
    handBackDriveState();
    return becomeHostCommand(hostTextOf(dosLine));
  }
  int exitCode = 0;
  performCommandLine(dosLine, hostTextOf(dosLine), exitCode);
  return exitCode;
}

int interactiveSession() {
  bool fromTerminal = isatty(STDIN_FILENO) == 1;
  catchInterrupts();
  int exitCode = 0;
  std::string line;
  for (;;) {
    writeOutput(currentDirectoryShown() + ">");
    LineRead read = readLine(line);
    if (read == LineRead::interrupt) {
      writeOutput("\r\n");
      continue;
    }
    if (read == LineRead::end) {
      writeOutput("\r\n");
      return 0;
    }
    // A line typed on the terminal is UTF-8; input that is not the terminal is echoed behind the
    // prompt, so that its output reads as a session.
    if (!fromTerminal) writeOutput(line + "\r\n");
    std::optional<Text> dosLine = dosTextOf(line);
    if (!performCommandLine(dosLine.value_or(line), line, exitCode)) return 0;
  }
}
