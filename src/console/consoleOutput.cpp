/*
 * Gathers standard output in one buffer and passes it on, at a size limit or on request, to the
 * descriptor or to a capturing string. Starting the console hands the cursor's place to the
 * screen, or row 1, column 1 when no terminal opens or no position comes back. Direct output
 * shares the buffer and is noted afterwards.
 */
#include "console/consoleOutput.hpp"

#include <cerrno>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "console/keyboard.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"

namespace {

ConsoleSetup setup;
std::string outputBuffer;
std::string* outputCapture = nullptr;
bool consoleStarted = false;

constexpr std::size_t outputBufferLimit = 64 * 1024;

// Whether a descriptor is the controlling terminal itself: a terminal whose session can be asked
// for only from inside that session.
bool isConsole(int fd, int terminalFd) {
  return terminalFd >= 0 && isatty(fd) == 1 && tcgetsid(fd) >= 0;
}

}  // namespace

ConsoleSetup& consoleSetup() { return setup; }

void startConsole() {
  int row = 1;
  int column = 1;
  if (openTerminal()) {
    setup.inputIsConsole = isConsole(STDIN_FILENO, terminal().fd);
    setup.outputIsConsole = isConsole(STDOUT_FILENO, terminal().fd);
    enterRawMode();
    // Asked only in raw mode, since the reply arrives as input without a line end.
    if (auto position = askCursorPosition()) {
      row = position->row;
      column = position->column;
    }
  }
  consoleStarted = true;
  startScreen(row, column);
}

void stopConsole() {
  if (!consoleStarted) return;
  consoleStarted = false;
  restoreTerminalFromSignal();
  leaveRawMode();
}

void writeStandardOutput(std::string_view bytes) {
  outputBuffer.append(bytes);
  if (outputBuffer.size() >= outputBufferLimit) flushStandardOutput();
}

void flushStandardOutput() {
  if (outputCapture != nullptr) {
    outputCapture->append(outputBuffer);
    outputBuffer.clear();
    return;
  }
  // A view into the buffer, which must stay unchanged until the loop ends.
  std::string_view rest = outputBuffer;
  while (!rest.empty()) {
    ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      break;  // standard output gone: what could not be written is dropped
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  outputBuffer.clear();
}

void writeConsoleDirect(std::string_view bytes) {
  renderFrame();
  writeStandardOutput(bytes);
  flushStandardOutput();
  // Bells alone move no cursor, so "\a\a" is not noted, while "\aA" is.
  if (bytes.find_first_not_of('\a') != std::string_view::npos) noteDirectOutput();
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos; at = bytes.find("\r\n", at + 2)) {
    noteDirectLineEnd();
  }
}

void captureStandardOutput(std::string* capture) {
  // Flushed before the switch, so bytes already buffered reach the old destination; ending a
  // capture thus completes its text.
  flushStandardOutput();
  outputCapture = capture;
}
