// The roving clock's pace: what one place costs without its delay, against the delay itself. The
// delay has to dominate, so that the speed of the sweep follows the count and not the drawing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/signals.hpp"
#include "base/text.hpp"
#include "benchConsole.hpp"
#include "console/clock.hpp"
#include "console/keyboard.hpp"
#include "console/redirectedOutput.hpp"
#include "console/textScreen.hpp"
#include "scheduler/occurrence.hpp"

namespace {

// The main cycle's variables live outside its loops; so do these.
Text clockText;
Text eventTime = "13:30:30";
KeyCode keyText;
KeyCode keyF1;
volatile float delayCounter = 0;

// One place as the main cycle performs it, up to its delay: clear, place the cursor, read the
// clock, ask the occurrence what the event does, three lines, one look at the keyboard. The console
// is a pseudo-terminal of the benchmark's own, so frames are drawn and the terminal is asked for
// keys at the pace the program sets for them.
void placeWithoutDelay(benchmark::State& state) {
  BenchConsole console;
  keyF1 = join(oneCharacter(0), oneCharacter(59));
  loadOccurrence(eventTime, 0);
  std::int16_t row = 1;
  std::int16_t column = 5;
  for (auto _ : state) {
    clearScreen();
    moveCursor(row, column);
    clockText = timeOfDayText();
    // What it asks for is not done: the launch is measured apart.
    benchmark::DoNotOptimize(
        occurrenceAtPlace({clockText, lastClockRead().localNanoseconds, continuesSoFar()}));
    printText(" Current time ");
    printLine(clockText);
    printText("                    Time For Scheduled Event ");
    printLine(eventTime);
    printLine("                       Press F1 To Change Or Abort");
    keyText = pollKey();
    if (keyText == keyF1) state.SkipWithError("a key arrived on the benchmark's own terminal");
    if (++column > 60) {
      column = 5;
      if (++row > 20) row = 1;
    }
  }
}
BENCHMARK(placeWithoutDelay);

// The delay at every place: 1000 empty steps of a single-precision counter that the compiler must
// perform.
void delayOfThousandSteps(benchmark::State& state) {
  for (auto _ : state) {
    delayCounter = 1;
    while (delayCounter <= 1000) delayCounter = delayCounter + 1;
  }
}
BENCHMARK(delayOfThousandSteps);

}  // namespace
