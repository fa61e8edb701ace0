#include <benchmark/benchmark.h>

#include <deque>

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

// Keys for line input, each typed on its own, as a user types them.
std::deque<KeyCode> typed;

KeyCode nextTypedKey() {
  KeyCode key = typed.front();
  typed.pop_front();
  return key;
}

KeyCode noWaitingKey() { return {}; }

constexpr LineKeys typedKeys{nextTypedKey, noWaitingKey, ::readInputKey, [] {}};

// A line of 200 characters typed at the end, then 50 more inserted at its front: every insert
// redraws the whole line, every key at the end only its new cell. Items are keys.
void typeALongLineThenInsertAtItsFront(benchmark::State& state) {
  startTerminal(-1, ConsoleSetup{true, true});
  std::int64_t keys = 0;
  for (auto _ : state) {
    startScreen(1, 1);
    clearScreen();
    moveCursor(10, 1);
    for (int i = 0; i < 200; ++i) typed.push_back("a");
    typed.push_back(KeyCode{'\0', 71});  // Home
    typed.push_back(KeyCode{'\0', 82});  // Ins
    for (int i = 0; i < 50; ++i) typed.push_back("b");
    typed.push_back("\r");
    keys += static_cast<std::int64_t>(typed.size());
    benchmark::DoNotOptimize(inputLine("Q", typedKeys));
  }
  state.SetItemsProcessed(keys);
  startTerminal(-1, ConsoleSetup{});
}
BENCHMARK(typeALongLineThenInsertAtItsFront);

}  // namespace
