#include "benchConsole.hpp"

#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/keyboard.hpp"
#include "console/renderer.hpp"
#include "console/textScreen.hpp"

BenchConsole::BenchConsole() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
  startTerminal(slave, ConsoleSetup{true, true});
  enterRawMode();
  startKeyboard();
  startRenderer();
  startScreen(1, 1);
  emulator = std::thread([this] { playTerminal(); });
}

BenchConsole::~BenchConsole() {
  leaveRawMode();
  stopping = true;
  emulator.join();
  startKeyboard();
  startRenderer();
  startScreen(1, 1);
  startTerminal(-1, ConsoleSetup{});
  close(master);
  close(slave);
}

// Reads what the program writes; a cursor position request is answered with row 1, column 1,
// which is all that the program needs of the answer here.
void BenchConsole::playTerminal() {
  const std::string request = "\033[6n";
  std::string tail;  // the end of the last read, in case a request is split over two reads
  char buffer[65536];
  while (!stopping) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) continue;
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) continue;
    std::string seen = tail + std::string(buffer, static_cast<std::size_t>(count));
    for (std::size_t at = seen.find(request); at != std::string::npos;
         at = seen.find(request, at + 1)) {
      ssize_t ignored = write(master, "\033[1;1R", 6);
      (void)ignored;
    }
    tail = seen.substr(seen.size() - std::min(seen.size(), request.size() - 1));
  }
}
