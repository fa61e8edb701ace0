#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>

#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"

namespace {

// One place of the roving clock, as the main cycle prints it.
void clockPlace(int row, int column, const Text& time, const Text& eventTime) {
  clearScreen();
  moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  printText(" Current time ");
  printLine(time);
  printText("                    Time For Scheduled Event ");
  printLine(eventTime);
  printLine("                       Press F1 To Change Or Abort");
}

// The texts live outside the loops, as the main cycle's variables do.
const Text timeText = "12:34:56";
const Text eventText = "13:30:00";

struct Place {
  int row = 1;
  int column = 5;
  void next() {
    if (++column > 60) {
      column = 5;
      if (++row > 20) row = 1;
    }
  }
  // Far from the place before: between two frames the clock passes thousands of places.
  void jump() {
    column = 5 + (column * 37 + 11) % 56;
    row = 1 + (row * 13 + 5) % 20;
  }
};

// A descriptor without a size: the terminal counts as 80 x 25.
void startOnScreen(int fd) {
  startTerminal(fd, ConsoleSetup{false, true});
  startRenderer();
  startScreen(1, 1);
}

void stopOnScreen() {
  startTerminal(-1, ConsoleSetup{});
  startRenderer();
  startScreen(1, 1);
}

// The model's side of one place: clear, place the cursor, three lines.
void rovingClockPlace(benchmark::State& state) {
  startOnScreen(-1);
  Place place;
  for (auto _ : state) {
    clockPlace(place.row, place.column, timeText, eventText);
    place.next();
    benchmark::ClobberMemory();
  }
  stopOnScreen();
}
BENCHMARK(rovingClockPlace);

// A frame between two places far apart, written to /dev/null; the bytes per frame are counted
// once through a pipe.
void rovingClockFrame(benchmark::State& state) {
  int fds[2];
  if (pipe(fds) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  startOnScreen(fds[1]);
  Place place;
  std::size_t bytes = 0;
  constexpr int sampleFrames = 100;
  char buffer[65536];
  for (int frame = 0; frame < sampleFrames; ++frame) {
    place.jump();
    clockPlace(place.row, place.column, timeText, eventText);
    renderFrame();
    ssize_t count = read(fds[0], buffer, sizeof buffer);
    if (frame > 0 && count > 0) bytes += static_cast<std::size_t>(count);
  }
  close(fds[0]);
  close(fds[1]);

  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  startTerminal(null, consoleSetup());
  for (auto _ : state) {
    place.jump();
    clockPlace(place.row, place.column, timeText, eventText);
    renderFrame();
  }
  state.counters["bytesPerFrame"] = static_cast<double>(bytes) / (sampleFrames - 1);
  state.counters["bytesPerSecondAt60"] = 60.0 * static_cast<double>(bytes) / (sampleFrames - 1);
  close(null);
  stopOnScreen();
}
BENCHMARK(rovingClockFrame);

// What every place pays for the frame pacing when no frame is due.
void frameNotDue(benchmark::State& state) {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  startOnScreen(null);
  clockPlace(1, 5, timeText, eventText);
  renderFrame();
  for (auto _ : state) renderFrameIfDue();
  close(null);
  stopOnScreen();
}
BENCHMARK(frameNotDue);

}  // namespace
