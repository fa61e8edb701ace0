#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "base/text.hpp"
#include "console/inputLine.hpp"
#include "console/lineEditor.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"

namespace {

// The worst case of typing: a full line, every character inserted at the front.
void typeFullLineAtTheFront(benchmark::State& state) {
  for (auto _ : state) {
    LineEditor editor{{}, 0, true};
    for (int i = 0; i < 255; ++i) {
      applyKey(editor, "x");
      editor.position = 0;
    }
    benchmark::DoNotOptimize(editor.line.data());
  }
}
BENCHMARK(typeFullLineAtTheFront);

// A line of 200 characters typed at the end, then 50 more inserted at its front: every insert
// redraws the whole line, every key at the end only its new cell. The keys come one at a time as
// the bytes of redirected standard input, shown on the console (Ctrl+K is Home, Ctrl+R Ins).
// Items are keys.
void typeALongLineThenInsertAtItsFront(benchmark::State& state) {
  startTerminal(-1, ConsoleSetup{false, true});
  std::string keys = std::string(200, 'a') + "\x0b\x12" + std::string(50, 'b') + "\r";
  int savedInput = dup(STDIN_FILENO);
  std::int64_t typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int ends[2];
    if (pipe(ends) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    writeAll(ends[1], keys);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    state.ResumeTiming();
    startScreen(1, 1);
    clearScreen();
    moveCursor(10, 1);
    typed += static_cast<std::int64_t>(keys.size());
    benchmark::DoNotOptimize(inputLine("Q"));
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  state.SetItemsProcessed(typed);
  startTerminal(-1, ConsoleSetup{});
}
BENCHMARK(typeALongLineThenInsertAtItsFront);

}  // namespace
