#pragma once
#include <atomic>
#include <thread>

#include "console/terminal.hpp"

// The console on a pseudo-terminal of the benchmark's own (never the session's terminal), as the
// program's start sets it up: 80 x 25, raw mode, standard input and output counted as the console,
// the screen started at row 1, column 1. A thread stands in for the terminal emulator: it takes in
// everything written, so that output never blocks, and answers cursor position requests. So the
// renderer, the keyboard and the hand-over of the terminal to a command do their real work. The
// destructor leaves the program without a terminal.
class BenchConsole {
 public:
  BenchConsole();
  ~BenchConsole();
  BenchConsole(const BenchConsole&) = delete;
  BenchConsole& operator=(const BenchConsole&) = delete;

 private:
  void playTerminal();

  int master = -1;
  int slave = -1;
  std::atomic<bool> stopping{false};
  std::thread emulator;
};
