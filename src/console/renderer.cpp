// The renderer: shows the screen model on the terminal as frames, each the differences between the
// model and what the renderer knows the terminal shows, paced by a frame interval and a byte
// budget; it rings the bells that the model counted, follows resizes and stops, writes output past
// the model, and gives the terminal its cursor back at the end.

#include "console/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/notification.hpp"
#include "console/redirectedOutput.hpp"
#include "console/terminal.hpp"
#include "console/terminalSequences.hpp"
#include "console/textScreen.hpp"
#include "console/windowTitle.hpp"

namespace {

// The UTF-8 bytes of the glyph of a code page 437 code; code 0 is a blank.
struct GlyphBytes {
  std::uint8_t length = 0;
  char bytes[4] = {};
};

std::array<GlyphBytes, 256> buildGlyphTable() {
  std::array<GlyphBytes, 256> table{};
  for (unsigned code = 0; code < 256; ++code) {
    std::string bytes;
    appendUtf8(glyphOf(static_cast<std::uint8_t>(code)), bytes);
    table[code].length =
        static_cast<std::uint8_t>(bytes.copy(table[code].bytes, sizeof table[code].bytes));
  }
  return table;
}

// Only to a terminal that takes it: to others it means nothing, or shows as text.
void appendCursorStyleIfTaken(std::string& out, int style) {
  if (terminal().takesCursorShape) appendCursorStyle(out, style);
}

// Only to a terminal whose type can hide and show its cursor.
void appendCursorVisibleIfTaken(std::string& out, bool visible) {
  if (terminal().hidesCursor) appendCursorVisible(out, visible);
}

const GlyphBytes& glyphBytes(std::uint8_t code) {
  static const std::array<GlyphBytes, 256> table = buildGlyphTable();
  return table[code];
}

void appendGlyph(std::string& out, std::uint8_t code) {
  const GlyphBytes& glyph = glyphBytes(code);
  out.append(glyph.bytes, glyph.length);
}

// What the renderer knows that the terminal shows: the glyph code it drew in each cell (0 drawn as
// 32), or unknown for a cell that it did not draw; and where the terminal's cursor stands.
struct DrawnCell {
  std::uint8_t code = 32;
  bool codeKnown = false;  // false: not drawn by the renderer, or forgotten since
};

struct TerminalView {
  std::array<DrawnCell, maxScreenColumns * maxScreenRows> cells{};
  bool cursorKnown = false;
  int cursorRow = 1;
  int cursorColumn = 1;
  int lastColumn = maxScreenColumns;  // the terminal's own last column
  bool eraseLineIsSafe = true;        // no foreign columns lie right of the model's

  DrawnCell& cell(int row, int column) {
    return cells[(row - 1) * maxScreenColumns + (column - 1)];
  }
};

void moveTerminalCursor(TerminalView& view, const TextScreen& screen, int row, int column,
                        std::string& out);

// A stretch of at least this many blank cells to paint is erased with one sequence.
constexpr int eraseRunMinimum = 6;

std::uint8_t shownCode(const ScreenCell& cell) {
  return cell.code == 0 ? std::uint8_t{32} : cell.code;
}

bool needsPaint(const ScreenCell& cell, const DrawnCell& drawn) {
  return !cell.foreign && (!drawn.codeKnown || drawn.code != shownCode(cell));
}

bool isOwnBlank(const ScreenCell& cell) { return !cell.foreign && shownCode(cell) == 32; }

bool showsModel(const ScreenCell& cell, const DrawnCell& drawn) {
  return !cell.foreign && drawn.codeKnown && drawn.code == shownCode(cell);
}

// After a glyph in the terminal's last column the cursor waits there to wrap: its place is then
// taken as unknown, so that the next output places it explicitly.
void noteGlyphWritten(TerminalView& view, int column) {
  if (column >= view.lastColumn) {
    view.cursorKnown = false;
  } else {
    view.cursorColumn = column + 1;
  }
}

void paintCell(TerminalView& view, const TextScreen& screen, int row, int column,
               std::string& out) {
  moveTerminalCursor(view, screen, row, column, out);
  std::uint8_t code = shownCode(screen.cell(row, column));
  appendGlyph(out, code);
  view.cell(row, column) = DrawnCell{code, true};
  noteGlyphWritten(view, column);
}

void noteErased(TerminalView& view, int row, int first, int last) {
  for (int column = first; column <= last; ++column) view.cell(row, column) = DrawnCell{32, true};
}

// Cells first..last of a row erased with the sequences that the terminal's type has: to the line's
// end with EL where nothing of others lies right of the model's columns, else with ECH, else as
// blanks written one by one.
void eraseCells(TerminalView& view, const TextScreen& screen, int row, int first, int last,
                bool reachesRowEnd, std::string& out) {
  const Terminal& term = terminal();
  if (reachesRowEnd && view.eraseLineIsSafe && term.erasesToLineEnd) {
    moveTerminalCursor(view, screen, row, first, out);
    appendEraseToLineEnd(out);
  } else if (term.erasesCharacters) {
    moveTerminalCursor(view, screen, row, first, out);
    appendEraseCharacters(out, last - first + 1);
  } else {
    for (int column = first; column <= last; ++column) {
      if (needsPaint(screen.cell(row, column), view.cell(row, column)))
        paintCell(view, screen, row, column, out);
    }
    return;
  }
  noteErased(view, row, first, last);
}

bool rowDiffers(TerminalView& view, const TextScreen& screen, int row, int columns) {
  for (int column = 1; column <= columns; ++column) {
    if (needsPaint(screen.cell(row, column), view.cell(row, column))) return true;
  }
  return false;
}

void paintRow(TerminalView& view, const TextScreen& screen, int row, int columns,
              std::string& out) {
  // The blank tail of the row is erased to the line's end in one go, from its first cell that
  // needs it.
  int tailStart = columns + 1;
  while (tailStart > 1 && isOwnBlank(screen.cell(row, tailStart - 1))) --tailStart;
  int eraseFrom = 0;
  for (int column = tailStart; column <= columns && eraseFrom == 0; ++column) {
    if (needsPaint(screen.cell(row, column), view.cell(row, column))) eraseFrom = column;
  }

  for (int column = 1; column < tailStart; ++column) {
    if (!needsPaint(screen.cell(row, column), view.cell(row, column))) continue;
    if (isOwnBlank(screen.cell(row, column))) {
      int last = column;
      int toPaint = 1;
      while (last + 1 < tailStart && isOwnBlank(screen.cell(row, last + 1))) {
        ++last;
        if (needsPaint(screen.cell(row, last), view.cell(row, last))) ++toPaint;
      }
      if (toPaint >= eraseRunMinimum && terminal().erasesCharacters) {
        eraseCells(view, screen, row, column, last, false, out);
        column = last;
        continue;
      }
    }
    paintCell(view, screen, row, column, out);
  }

  if (eraseFrom != 0) eraseCells(view, screen, row, eraseFrom, columns, true, out);
}

void moveTerminalCursor(TerminalView& view, const TextScreen& screen, int row, int column,
                        std::string& out) {
  if (view.cursorKnown && view.cursorRow == row) {
    if (view.cursorColumn == column) return;
    if (view.cursorColumn < column) {
      // Sending the cells in between again is cheaper than a jump when they are few and show the
      // model already.
      int jumpCost = cursorForwardLength(column - view.cursorColumn);
      int resendCost = 0;
      for (int at = view.cursorColumn; at < column && resendCost <= jumpCost; ++at) {
        const ScreenCell& cell = screen.cell(row, at);
        if (!showsModel(cell, view.cell(row, at))) {
          resendCost = jumpCost + 1;
        } else {
          resendCost += glyphBytes(shownCode(cell)).length;
        }
      }
      if (resendCost <= jumpCost) {
        for (int at = view.cursorColumn; at < column; ++at)
          appendGlyph(out, shownCode(screen.cell(row, at)));
      } else {
        appendCursorForward(out, column - view.cursorColumn);
      }
      view.cursorColumn = column;
      return;
    }
    if (column == 1) {
      out += '\r';
      view.cursorColumn = 1;
      return;
    }
  }
  appendCursorPosition(out, row, column);
  view.cursorKnown = true;
  view.cursorRow = row;
  view.cursorColumn = column;
}

constexpr long long nanosecondsPerSecond = 1'000'000'000LL;
// The terminal's byte budget: frames that fall due wait while those before them have sent more
// than this rate allows, beyond an allowance that a large frame (after a command) may take at once.
constexpr double byteRate = 20'000;  // bytes a second
constexpr double byteAllowance = 4'000;
// The bells' budget: a burst larger than the keyboard's type-ahead (15 keys), each key of which
// may ring once, refilled at a pace that no typing reaches; only a flood (a bell at every place of
// the clock) has bells left out.
constexpr double bellRate = 8;  // bells a second
constexpr double bellBurst = 16;

enum class CursorVisibility { unknown, hidden, shown };

struct RendererState {
  TerminalView view;
  std::array<bool, maxScreenRows>
      rowsToCompare{};  // rows to compare whatever the model's marks say
  CursorVisibility cursorVisibility = CursorVisibility::unknown;
  int cursorStyle = -1;  // the last DECSCUSR sent; -1 when unknown
  bool attributesPlain = false;
  bool directOutput = false;
  bool haveFrameTime = false;
  long long frameTime = 0;
  bool textShown = false;  // a frame has shown text of the program's: the frame cap counts from it
  double byteCredit = byteAllowance;
  long long creditTime = 0;
  double bellCredit = bellBurst;
  long long bellCreditTime = 0;
  bool eraseTerminal = false;  // after a resize: the whole terminal erased before the repaint
  bool frameStarted = false;   // the frame under way has its first byte
};

RendererState state;
std::string frame;  // kept between frames, so that its buffer is reused

long long monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void forgetView() {
  for (DrawnCell& cell : state.view.cells) cell.codeKnown = false;
  state.view.cursorKnown = false;
}

bool anyMarked(const std::array<bool, maxScreenRows>& rows) {
  return std::find(rows.begin(), rows.end(), true) != rows.end();
}

bool modelChangedSinceFrame() {
  const TextScreen& screen = textScreen();
  return screen.scrollsSinceFrame > 0 || screen.bellsSinceFrame > 0 ||
         anyMarked(screen.rowChanged) || anyMarked(state.rowsToCompare) || titleDueWithFrame() ||
         notificationDueWithFrame();
}

void dropModelChanges() {
  clearChangeMarks();
  state.rowsToCompare.fill(false);
}

// Before the first byte of a frame: the cursor hidden while cells are painted, and plain
// attributes for what is painted and erased.
void startOutput() {
  if (state.frameStarted) return;
  state.frameStarted = true;
  if (state.cursorVisibility != CursorVisibility::hidden) {
    appendCursorVisibleIfTaken(frame, false);
    state.cursorVisibility = CursorVisibility::hidden;
  }
  if (!state.attributesPlain) {
    appendPlainAttributes(frame);
    state.attributesPlain = true;
  }
}

// The terminal scrolls its own rows of the region as the model did, so that foreign content moves
// along; at most one line feed per row of the region.
void scrollTerminal(const TextScreen& screen, int scrolls, int rows, int columns) {
  int top = screen.regionTop;
  int bottom = std::min<int>(screen.regionBottom, rows);
  TerminalView& view = state.view;
  if (bottom <= top) {  // a terminal of one row has no region to scroll: draw it all again
    forgetView();
    state.rowsToCompare.fill(true);
    return;
  }
  int count = std::min(scrolls, bottom - top + 1);
  startOutput();
  appendScrollRegion(frame, top, bottom);
  appendCursorPosition(frame, bottom, 1);
  frame.append(static_cast<std::size_t>(count), '\n');
  appendFullScrollRegion(frame);
  view.cursorKnown = false;  // the reset homes the cursor: it is placed again explicitly

  auto rowStart = [&](int row) { return view.cells.begin() + (row - 1) * maxScreenColumns; };
  std::copy(rowStart(top + count), rowStart(bottom + 1), rowStart(top));
  for (int row = bottom - count + 1; row <= bottom; ++row) {
    std::fill(rowStart(row), rowStart(row + 1), DrawnCell{});
    std::fill(rowStart(row), rowStart(row) + columns, DrawnCell{32, true});
  }
  // Rows that came up from below a short terminal's last row were never drawn.
  for (int row = std::max(top, bottom - scrolls + 1); row <= bottom; ++row)
    state.rowsToCompare[row - 1] = true;
}

// The terminal's cursor at the model's, in its shape, visible only when the model shows it. Where
// a command left it, and the model has not learnt yet, it stays: nothing has moved it since.
void placeTerminalCursor(const TextScreen& screen, int rows, int columns) {
  if (!screen.cursorWithTerminal) {
    int row = std::min<int>(screen.cursorRow, rows);
    int column = std::min(
        {static_cast<int>(screen.cursorColumn), static_cast<int>(screen.screenColumns), columns});
    moveTerminalCursor(state.view, screen, row, column, frame);
  }
  if (!screen.cursorShown) {
    if (state.cursorVisibility != CursorVisibility::hidden)
      appendCursorVisibleIfTaken(frame, false);
    state.cursorVisibility = CursorVisibility::hidden;
    return;
  }
  int style = screen.cursorShape == CursorShape::insert ? blockCursor : underlineCursor;
  if (state.cursorStyle != style) appendCursorStyleIfTaken(frame, style);
  state.cursorStyle = style;
  if (state.cursorVisibility != CursorVisibility::shown) appendCursorVisibleIfTaken(frame, true);
  state.cursorVisibility = CursorVisibility::shown;
}

// The byte budget, refilled for the time since it was last looked at.
void refillByteCredit(long long now) {
  if (state.creditTime != 0) {
    double earned = static_cast<double>(now - state.creditTime) * byteRate / nanosecondsPerSecond;
    state.byteCredit = std::min(byteAllowance, state.byteCredit + earned);
  }
  state.creditTime = now;
}

// How long until a frame is due: a frame interval after the last one, and once the byte budget
// is no longer spent.
long long nanosecondsUntilDue(long long now) {
  refillByteCredit(now);
  long long byInterval = state.haveFrameTime ? state.frameTime + frameInterval.count() - now : 0;
  auto byBudget = static_cast<long long>(-state.byteCredit * nanosecondsPerSecond / byteRate);
  return std::max({byInterval, byBudget, 0LL});
}

bool holdsForeignCells(const TextScreen& screen) {
  return std::any_of(screen.cells.begin(), screen.cells.end(),
                     [](const ScreenCell& cell) { return cell.foreign; });
}

// The whole terminal erased, so that a client that reflowed its rows for the old size keeps none
// of them: every cell of the model's part of it then shows a blank.
void eraseTerminal(int rows, int columns) {
  startOutput();
  appendEraseScreen(frame);
  state.eraseTerminal = false;
  for (int row = 1; row <= rows; ++row) noteErased(state.view, row, 1, columns);
}

void composeFrame(const TextScreen& screen) {
  const Terminal& term = terminal();
  int rows = std::clamp(term.rows, 1, static_cast<int>(screen.screenRows));
  int columns = std::clamp(term.columns, 1, static_cast<int>(screen.screenColumns));
  state.view.lastColumn = term.columns;
  state.view.eraseLineIsSafe = term.columns <= screen.screenColumns;

  if (state.eraseTerminal && holdsForeignCells(screen)) {
    // What a command left (or the terminal showed at start) is never erased: only what the
    // program drew is painted again, until its next clear of the screen.
    state.eraseTerminal = false;
  }
  if (state.eraseTerminal) {
    eraseTerminal(rows, columns);  // a region scroll of the old content is then moot
  } else if (screen.scrollsSinceFrame > 0) {
    scrollTerminal(screen, screen.scrollsSinceFrame, rows, columns);
  }
  for (int row = 1; row <= rows; ++row) {
    if (!screen.rowChanged[row - 1] && !state.rowsToCompare[row - 1]) continue;
    if (!rowDiffers(state.view, screen, row, columns)) continue;
    startOutput();
    paintRow(state.view, screen, row, columns, frame);
  }
  placeTerminalCursor(screen, rows, columns);
}

// How many of the bells that the model counted ring, as the bells' budget allows: every one that
// typing can cause, the rest of a flood left out.
int bellsToRing(int counted, long long now) {
  if (state.bellCreditTime != 0) {
    double earned =
        static_cast<double>(now - state.bellCreditTime) * bellRate / nanosecondsPerSecond;
    state.bellCredit = std::min(bellBurst, state.bellCredit + earned);
  }
  state.bellCreditTime = now;
  int ringing = std::min(counted, static_cast<int>(state.bellCredit));
  state.bellCredit -= ringing;
  return ringing;
}

// Whether the terminal shows text that the renderer drew: a cell other than a blank.
bool viewShowsText() {
  return std::any_of(state.view.cells.begin(), state.view.cells.end(),
                     [](const DrawnCell& cell) { return cell.codeKnown && cell.code != 32; });
}

// The model as differences against what the terminal shows, and the bells that the model counted
// since the last frame, as many as their budget allows; after direct output only the bells. The
// window title and the notifications that wait go with it. A terminal given back at a stop, and
// not taken again, gets nothing. The frames of the start that show no text yet (the clear and the
// bells of the key drain) go out as they come and hold no frame back: the first frame with text
// (the clock) follows them at once, and the cap counts from it.
void drawFrame(long long now) {
  const TextScreen& screen = textScreen();
  takeTerminalSignals();
  if (terminal().givenBack) return;
  frame.clear();
  state.frameStarted = false;
  bool savesTitle = appendTitleForFrame(frame);
  if (screen.firstUseDone && !state.directOutput) composeFrame(screen);
  if (!state.textShown) state.textShown = viewShowsText();
  if (state.textShown) {
    state.haveFrameTime = true;
    state.frameTime = now;
  }
  int bells = screen.bellsSinceFrame > 0 ? bellsToRing(screen.bellsSinceFrame, now) : 0;
  dropModelChanges();
  frame.append(static_cast<std::size_t>(bells), '\a');
  appendNotificationsForFrame(frame);
  if (frame.empty()) return;
  if (savesTitle) {
    writeTerminalSavingTitle(frame);
  } else {
    writeTerminal(frame);
  }
  refillByteCredit(now);
  state.byteCredit -= static_cast<double>(frame.size());
}

// The terminal continues after a stop: raw mode again, and the next frame draws everything afresh
// (its cells, the cursor's visibility and shape, the attributes are unknown). An end asked for
// while the program was stopped comes first: the terminal is not taken again, the end follows.
void noteTerminalContinued() {
  if (endRequested()) return;
  enterRawMode();
  if (terminal().givenBack) return;
  noteTerminalResized();
  state.cursorVisibility = CursorVisibility::unknown;
  state.cursorStyle = -1;
  state.attributesPlain = false;
  state.haveFrameTime = false;
}

}  // namespace

void renderFrame() {
  if (!terminal().showsScreen) {
    dropModelChanges();
    return;
  }
  drawFrame(monotonicNow());
}

void renderFrameIfDue() {
  if (!terminal().showsScreen) return;
  long long now = monotonicNow();
  if (nanosecondsUntilDue(now) > 0) return;
  drawFrame(now);
}

std::optional<std::chrono::nanoseconds> timeToFrameDue() {
  if (!terminal().showsScreen || !modelChangedSinceFrame()) return std::nullopt;
  return std::chrono::nanoseconds(nanosecondsUntilDue(monotonicNow()));
}

int renderFrameBeforeWait() {
  if (!terminal().showsScreen) {  // no terminal, or one that is never drawn on
    renderFrame();
    return -1;
  }
  long long now = monotonicNow();
  long long left = nanosecondsUntilDue(now);
  if (left > 0) return static_cast<int>((left + 999'999) / 1'000'000);
  drawFrame(now);
  return -1;
}

void takeTerminalSignals() {
  if (takeContinueSignal()) noteTerminalContinued();
  if (takeResizeSignal()) noteTerminalResized();
}

void renderLastFrame() {
  if (!textScreen().firstUseDone) return;
  renderFrame();
  if (!terminal().showsScreen || terminal().givenBack) return;
  frame.clear();
  appendCursorStyleIfTaken(frame, terminalDefaultCursor);
  appendCursorVisibleIfTaken(frame, true);
  writeTerminal(frame);
  state.cursorStyle = terminalDefaultCursor;
  state.cursorVisibility = CursorVisibility::shown;
}

void forgetTerminalContent() {
  state.rowsToCompare.fill(false);
  forgetView();
  state.cursorVisibility = CursorVisibility::unknown;
  state.cursorStyle = -1;
  state.attributesPlain = false;
  // The first frame after a command is due at once, so that what the program prints right after
  // it shows beside the command's output.
  state.haveFrameTime = false;
}

void noteTerminalResized() {
  readWindowSize();
  forgetView();
  state.rowsToCompare.fill(true);
  state.eraseTerminal = true;
}

void noteDirectOutput() { state.directOutput = true; }

void writeConsoleDirect(std::string_view bytes) {
  settleCursor();  // the bytes go where the cursor stands, and the model follows them from there
  renderFrame();
  writeStandardOutput(bytes);
  flushStandardOutput();
  noteDirectOutput();
  std::string_view lineEnd = lineEndBytes;
  int lineEnds = 0;
  for (std::size_t at = bytes.find(lineEnd); at != std::string_view::npos;
       at = bytes.find(lineEnd, at + lineEnd.size())) {
    ++lineEnds;
  }
  followDirectLineEnds(lineEnds);
}

void startRenderer() {
  state = RendererState{};
  frame.clear();
}
