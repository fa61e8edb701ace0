#pragma once
#include <string_view>
#include <termios.h>

// The controlling terminal, when the program has one: its descriptor, its settings found at start
// and its size.
struct Terminal {
  int fd = -1;
  bool haveStartSettings = false;
  termios startSettings{};
  bool rawMode = false;
  int rows = 25;
  int columns = 80;
};

Terminal& terminal();

// Opens /dev/tty and notes its settings; false when there is none.
bool openTerminal();

// No echo, no line discipline, no signal keys, no flow control.
void enterRawMode();

// Back to the settings found at start.
void leaveRawMode();

// Writes all bytes to the terminal; failures (a terminal gone away) are ignored.
void writeTerminal(std::string_view bytes);

void readWindowSize();

// The terminal's settings, a visible cursor in its default shape and the full scroll region, from
// inside a signal handler (async-signal-safe).
void restoreTerminalFromSignal();
