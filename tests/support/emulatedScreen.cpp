// The one terminal emulator of the tests: a libvterm screen that takes a program's output and
// shows what a terminal would, cell by cell, with the cursor, the bells and the emulator's answers.
#include "support/emulatedScreen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <stdexcept>

#include "base/cp437.hpp"

namespace {

// The second half of a double-width glyph holds this marker.
constexpr std::uint32_t wideContinuation = 0xFFFFFFFF;

}  // namespace

// Libvterm calls these back with the pointer registered in the constructor, the EmulatedScreen
// itself; as its friend, they write its private fields. A result of 1 says that the event was
// handled, 0 that it was not.
struct ScreenEvents {
  static int damage(VTermRect rect, void* user) {
    auto& emulated = *static_cast<EmulatedScreen*>(user);
    // The end row is exclusive and rows count from 0 here: a rectangle from 2 to 4 marks entries 2
    // and 3, which takeRowChange knows as rows 3 and 4.
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      if (row >= 0 && row < static_cast<int>(emulated.changedRows.size())) {
        emulated.changedRows[static_cast<std::size_t>(row)] = true;
      }
    }
    return 1;
  }

  static int setProperty(VTermProp property, VTermValue* value, void* user) {
    auto& emulated = *static_cast<EmulatedScreen*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) emulated.visible = value->boolean != 0;
    if (property == VTERM_PROP_CURSORSHAPE) emulated.shape = value->number;
    if (property == VTERM_PROP_TITLE) emulated.windowTitle = value->string;
    return 1;
  }

  // XTWINOPS 22 and 23 with 0 (both titles) or 2 (the window's), which libvterm leaves to us.
  static int unknownCsi(const char* leader, const long arguments[], int count,
                        const char* intermediates, char command, void* user) {
    auto& emulated = *static_cast<EmulatedScreen*>(user);
    if (command != 't' || leader != nullptr || intermediates != nullptr || count < 1) return 0;
    long operation = CSI_ARG(arguments[0]);
    // A missing second number counts as 0: ESC [ 22 t saves the title just as ESC [ 22 ; 0 t does,
    // while 22 ; 1, the icon's title alone, is declined below.
    long which = count < 2 || CSI_ARG_IS_MISSING(arguments[1]) ? 0 : CSI_ARG(arguments[1]);
    if (which != 0 && which != 2) return 0;
    if (operation == 22) {
      emulated.titleStack.push_back(emulated.windowTitle);
    } else if (operation == 23) {
      if (!emulated.titleStack.empty()) {
        emulated.windowTitle = emulated.titleStack.back();
        emulated.titleStack.pop_back();
      }
    } else {
      return 0;
    }
    return 1;
  }

  static int unknownOsc(const char* command, std::size_t length, void* user) {
    static_cast<EmulatedScreen*>(user)->commands.emplace_back(command, length);
    return 1;
  }

  static int bell(void* user) {
    ++static_cast<EmulatedScreen*>(user)->bellCount;
    return 1;
  }
};

namespace {

// Libvterm keeps a pointer to this table, so it must outlive the emulators. With no moverect, a
// scroll arrives as damage and so marks its rows as changed.
const VTermScreenCallbacks screenCallbacks = {
    .damage = ScreenEvents::damage,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = ScreenEvents::setProperty,
    .bell = ScreenEvents::bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

const VTermParserCallbacks unknownSequences = {
    .text = nullptr,
    .control = nullptr,
    .escape = nullptr,
    .csi = ScreenEvents::unknownCsi,
    .osc = ScreenEvents::unknownOsc,
    .dcs = nullptr,
    .resize = nullptr,
};

}  // namespace

// The callbacks are registered before the hard reset, since the reset already reports damage and
// properties. changedRows has its size by then, because the initializer list runs before the first
// libvterm call.
EmulatedScreen::EmulatedScreen(int rows, int columns, bool alternateScreen)
    : rowCount(rows), columnCount(columns), changedRows(static_cast<std::size_t>(rows), false) {
  terminal = vterm_new(rows, columns);
  vterm_set_utf8(terminal, 1);
  screen = vterm_obtain_screen(terminal);
  vterm_screen_set_callbacks(screen, &screenCallbacks, this);
  vterm_screen_set_unrecognised_fallbacks(screen, &unknownSequences, this);
  if (alternateScreen) vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
}

EmulatedScreen::~EmulatedScreen() { vterm_free(terminal); }

// The callbacks run inside this call, so title, bells and row marks are current on return. A
// sequence may be split between two calls, as the parser keeps its state.
void EmulatedScreen::feed(std::string_view bytes) {
  vterm_input_write(terminal, bytes.data(), bytes.size());
}

std::string EmulatedScreen::takeFrom(int fd, int quietMilliseconds) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    // The read gave nothing. A quiet time of 0 ends the loop here; otherwise each arrival starts
    // the wait afresh, so with 50, a program writing every 30 milliseconds is read until it
    // pauses.
    pollfd wait{fd, POLLIN, 0};
    if (quietMilliseconds == 0 || poll(&wait, 1, quietMilliseconds) <= 0) break;
  }
  feed(bytes);
  return bytes;
}

std::string EmulatedScreen::takeAnswers() {
  std::string answers;
  char buffer[256];
  std::size_t length;
  // An answer longer than the buffer takes several rounds. Reading removes it, so the next call
  // gives only newer ones.
  while ((length = vterm_output_read(terminal, buffer, sizeof buffer)) > 0) {
    answers.append(buffer, length);
  }
  return answers;
}

void EmulatedScreen::resize(int rows, int columns) {
  rowCount = rows;
  columnCount = columns;
  // Every row counts as changed after a resize, even one whose text stayed the same.
  changedRows.assign(static_cast<std::size_t>(rows), true);
  vterm_set_size(terminal, rows, columns);
}

char32_t EmulatedScreen::code(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string EmulatedScreen::glyph(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  if (cell.chars[0] == 0 || cell.chars[0] == wideContinuation) return " ";
  std::string text;
  for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index) {
    appendUtf8(static_cast<char32_t>(cell.chars[index]), text);
  }
  return text;
}

std::string EmulatedScreen::rowText(int row, bool trimTrailingBlanks) const {
  std::string text;
  for (int column = 1; column <= columnCount; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    // glyph would give a blank for this half. Skipping it means that a position in the text no
    // longer matches the column behind a double-width glyph.
    if (cell.chars[0] == wideContinuation) continue;
    text += glyph(row, column);
  }
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole text goes.
  if (trimTrailingBlanks) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string EmulatedScreen::asciiRowText(int row) const {
  // Starting from blanks keeps one byte for each column, so index 0 is column 1 and later columns
  // stay in place behind double-width or non-ASCII glyphs, unlike in rowText.
  std::string text(static_cast<std::size_t>(columnCount), ' ');
  for (int column = 1; column <= columnCount; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] > 32 && cell.chars[0] < 127) {
      text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cell.chars[0]);
    }
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool EmulatedScreen::plainCell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  const VTermScreenCellAttrs& a = cell.attrs;
  return !a.bold && !a.underline && !a.italic && !a.blink && !a.reverse && !a.strike &&
         VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

CursorState EmulatedScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal), &position);
  return CursorState{position.row + 1, position.col + 1, visible, shape};
}

// Reading clears the mark, so a second call gives false until new damage arrives. The row must lie
// between 1 and rows(), as the index is not checked.
bool EmulatedScreen::takeRowChange(int row) {
  auto index = static_cast<std::size_t>(row - 1);
  bool changed = changedRows[index];
  changedRows[index] = false;
  return changed;
}

RawPty openRawPty(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  RawPty pty;
  if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  termios raw{};
  tcgetattr(pty.slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(pty.slave, TCSANOW, &raw);
  // takeFrom reads until a read gives nothing, and on a blocking descriptor that last read would
  // hang.
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  return pty;
}
