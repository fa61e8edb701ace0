#include "support/renderedTerminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <stdexcept>

#include "base/cp437.hpp"
#include "console/terminal.hpp"

RenderedTerminal::RenderedTerminal(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  startTerminal(slave, consoleSetup());
  emulator = vterm_new(rows, columns);
  vterm_set_utf8(emulator, 1);
  screen = vterm_obtain_screen(emulator);
  vterm_screen_reset(screen, 1);
}

RenderedTerminal::~RenderedTerminal() {
  startTerminal(-1, consoleSetup());
  close(master);
  close(slave);
  vterm_free(emulator);
}

std::string RenderedTerminal::take() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    // A pseudo-terminal hands bytes on with a short delay: a moment's quiet ends the take.
    pollfd wait{master, POLLIN, 0};
    if (poll(&wait, 1, 50) <= 0) break;
  }
  feed(bytes);
  return bytes;
}

void RenderedTerminal::feed(const std::string& bytes) {
  vterm_input_write(emulator, bytes.data(), bytes.size());
}

std::string RenderedTerminal::text(int row, int column, int count) const {
  std::string text;
  for (int at = column; at < column + count; ++at) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, at - 1}, &cell);
    appendUtf8(cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), text);
  }
  return text;
}

bool RenderedTerminal::plainCell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  const VTermScreenCellAttrs& a = cell.attrs;
  return !a.bold && !a.underline && !a.italic && !a.blink && !a.reverse && !a.strike &&
         VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

std::pair<int, int> RenderedTerminal::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator), &position);
  return {position.row + 1, position.col + 1};
}
