#pragma once
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"

// A screen model and renderer as at program start, with no terminal and standard output counted
// as the console, for the length of a test; afterwards neither standard stream is the console.
struct FreshScreen {
  FreshScreen() {
    startTerminal(-1, ConsoleSetup{false, true});
    startScreen(1, 1);
    startRenderer();
  }
  ~FreshScreen() {
    startTerminal(-1, ConsoleSetup{});
    startScreen(1, 1);
    startRenderer();
  }
  FreshScreen(const FreshScreen&) = delete;
  FreshScreen& operator=(const FreshScreen&) = delete;
};
