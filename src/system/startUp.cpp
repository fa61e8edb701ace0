#include "system/startUp.hpp"

#include <unistd.h>

#include "base/errorTrap.hpp"
#include "base/text.hpp"
#include "console/keyboard.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "system/drives.hpp"
#include "system/pace.hpp"
#include "system/runCommand.hpp"

namespace {

constexpr const char* lineEndBytes = "\r\n";

// The terminal in raw mode, the screen set up from the cursor position found on it.
void startConsole() {
  openConsole();
  startRenderer();
  startKeyboard();
  int row = 1;
  int column = 1;
  if (terminal().fd >= 0) {
    enterRawMode();
    if (auto position = askCursorPosition()) {
      row = position->row;
      column = position->column;
    }
  }
  startScreen(row, column);
}

// The key prompt, shown after a fatal error or the break when the console is both standard input
// and standard output. Keys typed before the pause has ended are thrown away.
void keyPrompt() {
  writeConsoleDirect(std::string(lineEndBytes) + keyPromptText());
  keyPromptPause();
  discardTypeAhead();
  waitAnyKey();
  writeConsoleDirect(lineEndBytes);
}

}  // namespace

void keyPromptPause() {
  for (int outer = 0; outer < 200; ++outer) {
    volatile float step = 1;
    while (step <= 1000) step = step + 1;
  }
}

int finishProgram(const ProgramEnd& end, void (*closeChannels)()) {
  writeAll(STDERR_FILENO, startUpFailureText(end, "tarnwick"));
  std::string shown = endReportText(end);
  if (!shown.empty()) writeConsoleDirect(shown);
  try {
    closeChannels();
  } catch (const RuntimeError& error) {
    // A channel whose last data did not reach the disk: that failure is reported instead; the
    // channel is free already, so the report's own end sequence closes the others.
    return finishProgram(ProgramEnd{error.code, end.place, 1, {}}, closeChannels);
  }
  if (end.code < firstStartUpFailure) {
    const ConsoleSetup& setup = consoleSetup();
    if (end.code != 0 && setup.inputIsConsole && setup.outputIsConsole) keyPrompt();
    restoreScreenAtEnd();
  }
  restoreTerminalFromSignal();
  leaveRawMode();
  flushStandardOutput();
  return end.exitCode;
}

int runProgram(void (*mainSequence)(), void (*closeChannels)()) {
  try {
    installSignalHandlers();
    startPace();
    startDrives();
    provideComspec();
    startConsole();
    startErrorTrap();
    mainSequence();
    endProgram();
  } catch (const ProgramEnd& end) {
    return finishProgram(end, closeChannels);
  }
}
