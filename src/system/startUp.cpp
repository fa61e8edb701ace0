// The program's frame: the platform set up in order (standard descriptors, signals, the settings
// of the environment, the console), the main sequence run, and the end sequence of any end (the
// report, the channels closed, the key prompt, the terminal given back) turned into an exit
// code. The settings' checks are also there for a look at them without a start.

#include "system/startUp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "base/errorTrap.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/keyboard.hpp"
#include "console/notification.hpp"
#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "console/timeZone.hpp"
#include "console/windowTitle.hpp"
#include "system/catchUp.hpp"
#include "system/drives.hpp"
#include "system/pace.hpp"
#include "system/runCommand.hpp"
#include "system/runLog.hpp"

// A standard descriptor that is closed at start would be taken by the next file the program
// opens: each is opened on /dev/null instead, so that a closed input is an input at its end and a
// closed output swallows what is written to it.
void openClosedStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // The lowest free descriptor, which is this one, as those below it are open by now.
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
      open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

namespace {

// The settings read after the record of runs, in the start's order: the drives before COMSPEC,
// whose interpreter lies on drive Z:.
constexpr void (*laterSettings[])() = {startPace,         startTimeZone,    startCatchUp,
                                       startNotification, startWindowTitle, startDrives,
                                       provideComspec};

// Standard input that can never give a key: a descriptor opened write-only (as nohup leaves it)
// or a folder. Found before anything is drawn; an input at its end is not refused here.
void refuseUnreadableInput() {
  int mode = fcntl(STDIN_FILENO, F_GETFL);
  if (mode >= 0 && (mode & O_ACCMODE) == O_WRONLY) startUpFailure(unreadableInputText(EBADF));
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISDIR(status.st_mode))
    startUpFailure(unreadableInputText(EISDIR));
}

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
  startRedirectedOutput();
}

// The busy pause of the key prompt: 200 x 1000 empty steps.
void keyPromptPause() {
  for (int outer = 0; outer < 200; ++outer) {
    volatile float step = 1;
    while (step <= 1000) step = step + 1;
  }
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

// What is wrong goes to standard error last, so that it stands below what the screen left. The
// window title is the terminal's own again before the report and the key prompt.
int finishProgram(const ProgramEnd& end, void (*closeChannels)()) {
  endWindowTitle();
  std::string shown = endReportText(end);
  if (!shown.empty()) writeConsoleDirect(shown);
  try {
    closeChannels();
  } catch (const RuntimeError& error) {
    // A channel whose last data did not reach the disk: that failure is reported instead (what
    // was wrong still goes to standard error); the channel is free already, so the report's own
    // end sequence closes the others.
    return finishProgram(ProgramEnd{error.code, end.place, 1, end.failure}, closeChannels);
  }
  logProgramEnd(end);
  if (end.code < firstStartUpFailure) {
    const ConsoleSetup& setup = consoleSetup();
    if (end.code != 0 && setup.inputIsConsole && setup.outputIsConsole) keyPrompt();
    renderLastFrame();
  }
  giveTerminalBack();
  leaveRawMode();
  flushStandardOutput();
  writeAll(STDERR_FILENO, startUpFailureText(end, "tarnwick"));
  raiseEndSignalAgain();  // the parent sees 128+n, and a core can still be dumped
  return end.exitCode;
}

void startSettings() {
  startRunLog();
  for (void (*start)() : laterSettings) start();
}

std::vector<std::string> settingFailures() {
  std::vector<std::string> failures;
  auto note = [&failures](void (*start)()) {
    try {
      start();
    } catch (const ProgramEnd& end) {
      failures.push_back(end.failure);
    }
  };
  note(checkRunLogSetting);
  for (void (*start)() : laterSettings) note(start);
  return failures;
}

int runProgram(void (*mainSequence)(), void (*closeChannels)()) {
  try {
    openClosedStandardDescriptors();  // first: a closed input is an input at its end
    refusePrivilegedStart();
    refuseUnreadableInput();
    installSignalHandlers();
    startSettings();
    startConsole();
    startErrorTrap();
    mainSequence();
    endProgram();
  } catch (const ProgramEnd& end) {
    return finishProgram(end, closeChannels);
  }
}
