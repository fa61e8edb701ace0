#pragma once
#include <termios.h>
#include <string_view>

#include "console/terminalType.hpp"

// The controlling terminal, when the program has one: its descriptor, its settings found at start
// and its size, and what its type takes: the screen is drawn on it only when the type can show it,
// and only while the program holds it (not given back at a stop, or at the end).
struct Terminal {
  int fd = -1;
  bool showsScreen = false;
  bool takesCursorShape = false;
  bool erasesCharacters = true;                  // ECH
  bool erasesToLineEnd = true;                   // EL
  bool hidesCursor = true;                       // DECTCEM
  bool takesTitleStack = false;                  // OSC 2 and XTWINOPS 22/23
  TerminalClient client = TerminalClient::none;  // tmux or GNU screen, which it runs inside
  bool haveStartSettings = false;
  termios startSettings{};  // as the terminal had them when the program first held it
  bool taken = false;       // raw mode entered once: the program has held the terminal
  bool rawMode = false;
  bool givenBack = false;  // given back since raw mode was last entered: nothing is drawn on it
  int rows = 25;
  int columns = 80;
  bool hungUp = false;  // its reads report a hang-up, or its writes failed with EIO
};

// Which of standard input and standard output are the console (the controlling terminal), noted
// once at start.
struct ConsoleSetup {
  bool inputIsConsole = false;
  bool outputIsConsole = false;
};

// The terminal as it was opened and as its size was last read.
const Terminal& terminal();

// Which standard streams are the console, as noted at start.
const ConsoleSetup& consoleSetup();

// Opens the controlling terminal (/dev/tty), when there is one, and starts it with standard input
// and output noted as the console where they are it. From here on a crash gives the terminal back
// before the program dies, and a stop (SIGTSTP, SIGTTIN, SIGTTOU) gives it back before the process
// stops; SIGCONT tells that it goes on (takeContinueSignal). A type (TERM) that cannot show the
// screen is a start-up failure when standard output is the terminal, raised before anything is
// written to it or changed on it; with standard output redirected, such a terminal is never drawn
// on and serves for keys only.
void openConsole();

// The terminal that the program takes keys from and draws on (-1: none), of the given type, and
// which of the standard streams are the console: its settings and its size are noted.
void startTerminal(int fd, ConsoleSetup streams, const TerminalType& type = {});

// No echo, no line discipline, no signal keys, no flow control. A process in the background stops
// here by SIGTTOU, as an editor does, and tries again each time it is continued, until it is in the
// foreground; an end asked for meanwhile leaves the terminal as it is, given back.
void enterRawMode();

// Back to the settings found at start, from raw mode.
void leaveRawMode();

// Writes all bytes to the terminal. A failure with EIO notes that the terminal has hung up; the
// program ends at its next poll or wait (checkProgramEnd). Other failures are ignored.
void writeTerminal(std::string_view bytes);

// The terminal has hung up: a read reported it.
void noteTerminalHungUp();

// Ends the program as endProgram does when an end signal has arrived or the terminal has hung up.
// Every poll and wait looks at it; the end sequence never does.
void checkProgramEnd();

// Reads the terminal's size again (after a resize); a size that cannot be read keeps the last.
void readWindowSize();

// Gives the terminal back as the program found it: its start settings, a visible cursor in its
// default shape, the full scroll region and the window title that the program saved. Only while
// the program is in the terminal's foreground process group (tcgetpgrp; a failure of it counts as
// not): otherwise another program has the terminal, and nothing is written or set.
// Async-signal-safe: the crash and stop handlers use it as the end does. A terminal that is not
// drawn on gets its settings only, one that takes no cursor shape no shape, and one that cannot
// hide its cursor no DECTCEM.
void giveTerminalBack();

// Writes bytes that save the window title on the terminal's title stack (and go on to set a title
// of the program's), with the stop signals held back meanwhile, and notes the title saved: from
// now on the terminal's title is restored whenever the terminal is given back, or the title alone
// (giveTitleBack), once per save.
void writeTerminalSavingTitle(std::string_view bytes);

// Whether the program's save of the window title waits on the terminal's stack to be restored.
bool titleSaved();

// The window title that the program saved, restored from the terminal's stack (as
// giveTerminalBack does it), while the program is in the terminal's foreground process group:
// before a command gets the terminal, and at the end.
void giveTitleBack();

// Appends bytes to standard output (buffered), and writes out what is buffered.
void writeStandardOutput(std::string_view bytes);
void flushStandardOutput();
