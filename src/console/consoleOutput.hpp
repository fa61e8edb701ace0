#pragma once
#include <string_view>

// Which of standard input and standard output are the console (the controlling terminal), noted
// once at start.
struct ConsoleSetup {
  bool inputIsConsole = false;
  bool outputIsConsole = false;
};

ConsoleSetup& consoleSetup();

// Sets up the terminal (raw mode, the cursor position) and the screen at program start.
void startConsole();

// The terminal back to its start settings, with a visible cursor of its default shape and the
// full scroll region. Safe to call more than once.
void stopConsole();

// Appends bytes to standard output (buffered) and writes them out.
void writeStandardOutput(std::string_view bytes);
void flushStandardOutput();

// Output straight to standard output, past the screen model, after the renderer's last frame.
void writeConsoleDirect(std::string_view bytes);

// Captures standard output into a text instead of writing it (for tests); nullptr ends that.
void captureStandardOutput(std::string* capture);
