/*
 * Gives each test a pseudo-terminal: the program's terminal is the slave side, and the test plays
 * the user on the master side.
 */
#include "support/keyboardOnPty.hpp"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/errorTrap.hpp"
#include "base/text.hpp"
#include "console/keyboard.hpp"
#include "console/terminal.hpp"

bool readable(int fd, int timeoutMs) {
  pollfd ready{fd, POLLIN, 0};
  // A hang-up alone also makes poll return 1, so the POLLIN bit decides.
  return poll(&ready, 1, timeoutMs) > 0 && (ready.revents & POLLIN);
}

void KeyboardOnPty::SetUp() {
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  // In cooked mode the terminal would hold typed bytes back until a newline and echo them into the
  // output that the test reads.
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  startTerminal(slave, ConsoleSetup{true, true});
  startKeyboard();
}

void KeyboardOnPty::TearDown() {
  startKeyboard();
  startTerminal(-1, ConsoleSetup{});
  if (master >= 0) close(master);
  close(slave);
  startErrorTrap();
}

void KeyboardOnPty::type(std::string_view bytes) {
  writeAll(master, bytes);
  ASSERT_TRUE(readable(slave, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

std::string KeyboardOnPty::terminalOutput() {
  std::string out;
  char buffer[256];
  while (readable(master, 100)) {
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) break;
    out.append(buffer, static_cast<std::size_t>(count));
  }
  return out;
}
