// The controlling terminal: opening it at start, its raw mode and its start settings, its size,
// the writes to it (a failure with EIO is a hang-up), the window title saved on its stack, the
// buffered standard output, and giving it back, also from the crash and stop handlers, before the
// process dies or stops.

#include "console/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/terminalSequences.hpp"

namespace {

Terminal theTerminal;
ConsoleSetup setup;
std::string outputBuffer;
// The window title saved on the terminal's stack and not restored yet; the signal handlers that
// give the terminal back restore it and clear this.
volatile sig_atomic_t titleOnStack = 0;

constexpr std::size_t outputBufferLimit = 64 * 1024;

// Whether a descriptor is the controlling terminal itself: a terminal whose session can be asked
// for only from inside that session.
bool isConsole(int fd) { return isatty(fd) == 1 && tcgetsid(fd) >= 0; }

// Fixed bytes to the terminal from a signal handler: one write, whatever it achieves.
void writeFixed(std::string_view bytes) {
  ssize_t ignored = write(theTerminal.fd, bytes.data(), bytes.size());
  (void)ignored;
}

// Async-signal-safe: the stack's title back, once per save.
void restoreSavedTitle() {
  if (titleOnStack == 0) return;
  titleOnStack = 0;
  writeFixed(restoreTitle());
}

bool inForeground() { return tcgetpgrp(theTerminal.fd) == getpgrp(); }

void onCrash(int number) {
  giveTerminalBack();
  setSignalAction(number, signalAction(SIG_DFL));
  raise(number);
}

void onTerminate() {
  giveTerminalBack();
  std::abort();
}

void giveBackOnCrash() {
  for (int crash : signalsWithRole(SignalRole::crash))
    setSignalAction(crash, signalAction(onCrash));
  std::set_terminate(onTerminate);
}

// A stop signal's action: the other stops wait while one is handled.
void handleStop(int number, void (*handler)(int)) {
  setSignalAction(number, signalAction(handler, {SIGTSTP, SIGTTIN, SIGTTOU}));
}

// A stop: the terminal gets back its start settings, a visible cursor and its full scroll region,
// when the program has it in the foreground, and the process stops by the signal's own default
// action. Execution goes on here after SIGCONT, whose handler tells the program to take the
// terminal again. A stop that the system discards (a process group that no shell could continue)
// goes on as a continue would.
void onStop(int number) {
  int savedErrno = errno;
  giveTerminalBack();
  handleStop(number, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, number);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(number);
  handleStop(number, onStop);
  raise(SIGCONT);
  errno = savedErrno;
}

// The settings of raw mode: no echo, no line discipline, no signal keys, no flow control.
termios rawSettings(termios raw) {
  raw.c_iflag &= static_cast<tcflag_t>(
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A stop signal that the program's parent ignores stays ignored.
void giveBackOnStop() {
  for (int stop : signalsWithRole(SignalRole::stop)) {
    if (!signalIsIgnored(stop)) handleStop(stop, onStop);
  }
}

}  // namespace

const Terminal& terminal() { return theTerminal; }

const ConsoleSetup& consoleSetup() { return setup; }

void openConsole() {
  giveBackOnCrash();
  giveBackOnStop();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    startTerminal(fd, ConsoleSetup{});
    return;
  }
  ConsoleSetup streams{isConsole(STDIN_FILENO), isConsole(STDOUT_FILENO)};
  const char* name = std::getenv("TERM");
  TerminalType type =
      terminalTypeOf(name, terminalClientOf(name, std::getenv("TMUX"), std::getenv("STY")));
  if (streams.outputIsConsole && !type.showsScreen) {
    // Refused before the terminal is touched: the end finds no terminal to give back.
    close(fd);
    startUpFailure(type.refusal);
  }
  startTerminal(fd, streams, type);
}

void startTerminal(int fd, ConsoleSetup streams, const TerminalType& type) {
  theTerminal = Terminal{};
  theTerminal.fd = fd;
  theTerminal.showsScreen = fd >= 0 && type.showsScreen;
  theTerminal.takesCursorShape = type.takesCursorShape;
  theTerminal.erasesCharacters = type.erasesCharacters;
  theTerminal.erasesToLineEnd = type.erasesToLineEnd;
  theTerminal.hidesCursor = type.hidesCursor;
  theTerminal.takesTitleStack = type.takesTitleStack;
  theTerminal.client = type.client;
  titleOnStack = 0;
  if (fd >= 0) theTerminal.haveStartSettings = tcgetattr(fd, &theTerminal.startSettings) == 0;
  readWindowSize();
  setup = streams;
}

void enterRawMode() {
  if (theTerminal.fd < 0) return;
  // In the background the change raises SIGTTOU, whose handler stops the process; once continued,
  // the change fails with EINTR and is tried again, unless the program is to end.
  for (;;) {
    // Until the program first holds the terminal, its start settings are read before each try:
    // read in the background they are the shell's at its prompt (its line editor's, without
    // echo), and the end would leave those behind.
    if (!theTerminal.taken) {
      theTerminal.haveStartSettings = tcgetattr(theTerminal.fd, &theTerminal.startSettings) == 0;
    }
    if (!theTerminal.haveStartSettings) {
      theTerminal.givenBack = false;
      return;
    }
    // Continued in the background to end (the shell's kill %1 after a stop): the terminal is the
    // shell's, and a try would only stop the program again.
    if (endRequested() && tcgetpgrp(theTerminal.fd) != getpgrp()) {
      theTerminal.givenBack = true;
      return;
    }
    termios raw = rawSettings(theTerminal.startSettings);
    if (tcsetattr(theTerminal.fd, TCSANOW, &raw) == 0) {
      theTerminal.rawMode = true;
      theTerminal.taken = true;
      theTerminal.givenBack = false;
      return;
    }
    if (errno != EINTR) return;
    if (endRequested()) {
      theTerminal.givenBack = true;
      return;
    }
  }
}

void leaveRawMode() {
  if (theTerminal.fd < 0 || !theTerminal.rawMode) return;
  tcsetattr(theTerminal.fd, TCSADRAIN, &theTerminal.startSettings);
  theTerminal.rawMode = false;
}

void writeTerminal(std::string_view bytes) {
  if (theTerminal.fd >= 0 && writeAll(theTerminal.fd, bytes) == EIO) noteTerminalHungUp();
}

void noteTerminalHungUp() { theTerminal.hungUp = true; }

void checkProgramEnd() {
  checkEndRequest();
  if (theTerminal.hungUp) endProgram();
}

void readWindowSize() {
  winsize size{};
  if (theTerminal.fd >= 0 && ioctl(theTerminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    theTerminal.rows = size.ws_row;
    theTerminal.columns = size.ws_col;
  }
}

void giveTerminalBack() {
  if (theTerminal.fd < 0) return;
  // Out of the foreground the terminal belongs to another program (a shell at its prompt, an
  // editor): the stop that put the program there gave it back already, and what it would write
  // or set now would break that program's screen and line editing.
  if (inForeground()) {
    struct sigaction stopOnOutput = setSignalAction(SIGTTOU, signalAction(SIG_IGN));
    restoreSavedTitle();
    if (theTerminal.showsScreen) {
      writeFixed(fullScrollRegionKeepingCursor());
      if (theTerminal.hidesCursor) writeFixed(visibleCursor());
      if (theTerminal.takesCursorShape) writeFixed(defaultCursorStyle());
    }
    // A terminal never held has settings that are not the program's to put back.
    if (theTerminal.haveStartSettings && theTerminal.taken)
      tcsetattr(theTerminal.fd, TCSANOW, &theTerminal.startSettings);
    setSignalAction(SIGTTOU, stopOnOutput);
  }
  theTerminal.rawMode = false;
  theTerminal.givenBack = true;
}

// A stop between the note and the write would give back a title not yet saved, and the write
// would then save the program's own title over it.
void writeTerminalSavingTitle(std::string_view bytes) {
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (int stop : signalsWithRole(SignalRole::stop)) sigaddset(&stops, stop);
  sigprocmask(SIG_BLOCK, &stops, &before);
  titleOnStack = 1;
  writeTerminal(bytes);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool titleSaved() { return titleOnStack != 0; }

void giveTitleBack() {
  // Without a saved title there is nothing to give back, and the terminal need not be asked.
  if (titleOnStack != 0 && theTerminal.fd >= 0 && inForeground()) restoreSavedTitle();
}

void writeStandardOutput(std::string_view bytes) {
  outputBuffer.append(bytes);
  if (outputBuffer.size() >= outputBufferLimit) flushStandardOutput();
}

// Standard output gone: what could not be written is dropped.
void flushStandardOutput() {
  writeAll(STDOUT_FILENO, outputBuffer);
  outputBuffer.clear();
}
