#include "console/renderer.hpp"

#include <algorithm>
#include <ctime>
#include <string>

#include "console/terminal.hpp"
#include "console/terminalSequences.hpp"
#include "console/terminalView.hpp"
#include "console/textScreen.hpp"
#include "system/signals.hpp"

namespace {

constexpr long long frameInterval = 1'000'000'000LL / 60;  // nanoseconds

enum class Known { no, hidden, shown };

struct RendererState {
  TerminalView view;
  std::array<bool, maxScreenRows> rowToLook{};  // rows to compare whatever the model's marks say
  Known cursorVisibility = Known::no;
  int cursorStyle = -1;  // the last DECSCUSR sent; -1 when unknown
  bool attributesPlain = false;
  bool directOutput = false;
  bool haveFrameTime = false;
  long long frameTime = 0;
};

RendererState state;
std::string frame;  // kept between frames, so that its buffer is reused
bool frameStarted = false;

long long monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void forgetView() {
  for (DrawnCell& cell : state.view.cells) cell.known = false;
  state.view.cursorKnown = false;
}

void dropModelChanges(TextScreen& screen) {
  screen.rowChanged.fill(false);
  screen.scrollsSinceFrame = 0;
  state.rowToLook.fill(false);
}

// Before the first byte of a frame: the cursor hidden while cells are painted, and plain
// attributes for what is painted and erased.
void startOutput() {
  if (frameStarted) return;
  frameStarted = true;
  if (state.cursorVisibility != Known::hidden) {
    appendCursorVisible(frame, false);
    state.cursorVisibility = Known::hidden;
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
    state.rowToLook.fill(true);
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
  for (int row = std::max(top, bottom - scrolls + 1); row <= bottom; ++row) state.rowToLook[row - 1] = true;
}

// The terminal's cursor at the model's, in its shape, visible only when the model shows it.
void placeCursor(const TextScreen& screen, int rows, int columns) {
  int row = std::min<int>(screen.cursorRow, rows);
  int column = std::min({static_cast<int>(screen.cursorColumn), static_cast<int>(screen.screenColumns), columns});
  moveTerminalCursor(state.view, screen, row, column, frame);
  if (!screen.cursorShown) {
    if (state.cursorVisibility != Known::hidden) appendCursorVisible(frame, false);
    state.cursorVisibility = Known::hidden;
    return;
  }
  int style = screen.cursorShape == CursorShape::insert ? blockCursor : underlineCursor;
  if (state.cursorStyle != style) appendCursorStyle(frame, style);
  state.cursorStyle = style;
  if (state.cursorVisibility != Known::shown) appendCursorVisible(frame, true);
  state.cursorVisibility = Known::shown;
}

void drawFrame(long long now) {
  TextScreen& screen = theScreen();
  if (takeResizeSignal()) noteTerminalResized();
  state.haveFrameTime = true;
  state.frameTime = now;
  if (!screen.firstUseDone || state.directOutput) {
    dropModelChanges(screen);
    return;
  }
  const Terminal& term = terminal();
  int rows = std::clamp(term.rows, 1, static_cast<int>(screen.screenRows));
  int columns = std::clamp(term.columns, 1, static_cast<int>(screen.screenColumns));
  state.view.lastColumn = term.columns;
  state.view.eraseLineIsSafe = term.columns <= screen.screenColumns;

  frame.clear();
  frameStarted = false;
  if (screen.scrollsSinceFrame > 0) scrollTerminal(screen, screen.scrollsSinceFrame, rows, columns);
  for (int row = 1; row <= rows; ++row) {
    if (!screen.rowChanged[row - 1] && !state.rowToLook[row - 1]) continue;
    if (!rowDiffers(state.view, screen, row, columns)) continue;
    startOutput();
    paintRow(state.view, screen, row, columns, frame);
  }
  placeCursor(screen, rows, columns);
  dropModelChanges(screen);
  if (!frame.empty()) writeTerminal(frame);
}

}  // namespace

void renderFrame() {
  if (terminal().fd < 0) {
    dropModelChanges(theScreen());
    return;
  }
  drawFrame(monotonicNow());
}

void renderFrameIfDue() {
  if (terminal().fd < 0) return;
  long long now = monotonicNow();
  if (state.haveFrameTime && now - state.frameTime < frameInterval) return;
  drawFrame(now);
}

void renderLastFrame() {
  renderFrame();
  if (terminal().fd < 0) return;
  frame.clear();
  appendCursorStyle(frame, terminalDefaultCursor);
  appendCursorVisible(frame, true);
  writeTerminal(frame);
  state.cursorStyle = terminalDefaultCursor;
  state.cursorVisibility = Known::shown;
}

void forgetTerminalContent() {
  TextScreen& screen = theScreen();
  for (ScreenCell& cell : screen.cells) cell.foreign = true;
  dropModelChanges(screen);
  forgetView();
  state.cursorVisibility = Known::no;
  state.cursorStyle = -1;
  state.attributesPlain = false;
  // The first frame after a command is due at once, so that what the program prints right after
  // it shows beside the command's output.
  state.haveFrameTime = false;
}

void noteTerminalResized() {
  readWindowSize();
  forgetView();
  state.rowToLook.fill(true);
}

void noteDirectOutput() { state.directOutput = true; }

void resetRenderer() {
  state = RendererState{};
  frame.clear();
  frameStarted = false;
}
