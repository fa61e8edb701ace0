#pragma once
#include "console/consoleOutput.hpp"
#include "console/renderer.hpp"
#include "console/textScreen.hpp"

// A screen model and renderer as at program start, with standard output counted as the console,
// for the length of a test; the console's setup is put back afterwards and any capture of standard
// output ended.
struct FreshScreen {
  FreshScreen() : savedSetup(consoleSetup()) {
    consoleSetup().outputIsConsole = true;
    theScreen() = TextScreen{};
    resetRenderer();
  }
  ~FreshScreen() {
    captureStandardOutput(nullptr);
    consoleSetup() = savedSetup;
    theScreen() = TextScreen{};
    resetRenderer();
  }
  FreshScreen(const FreshScreen&) = delete;
  FreshScreen& operator=(const FreshScreen&) = delete;
  ConsoleSetup savedSetup;
};
