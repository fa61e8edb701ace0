#include <benchmark/benchmark.h>

#include "console/lineDisplay.hpp"
#include "console/lineEditor.hpp"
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

// One key in a long line: a character inserted at the front redraws the whole line.
void showLineAfterInsertAtTheFront(benchmark::State& state) {
  clearScreen();
  moveCursor(10, 1);
  LineDisplay display = startLineDisplay();
  LineEditor editor{Text(200, 'a'), 0, true};
  showLine(display, editor);
  char next = 'b';
  for (auto _ : state) {
    editor.line[0] = next;
    next = next == 'b' ? 'c' : 'b';
    showLine(display, editor);
  }
}
BENCHMARK(showLineAfterInsertAtTheFront);

// One key at the end of a long line: only the new cell is drawn.
void showLineAfterTypingAtTheEnd(benchmark::State& state) {
  clearScreen();
  moveCursor(10, 1);
  LineDisplay display = startLineDisplay();
  LineEditor editor{Text(200, 'a'), 200, false};
  showLine(display, editor);
  for (auto _ : state) {
    editor.line.push_back('b');
    editor.position = editor.line.size();
    showLine(display, editor);
    editor.line.pop_back();
    editor.position = editor.line.size();
    showLine(display, editor);
  }
}
BENCHMARK(showLineAfterTypingAtTheEnd);

}  // namespace
