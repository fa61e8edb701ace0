#include <benchmark/benchmark.h>

#include "benchConsole.hpp"
#include "console/keyDecoder.hpp"
#include "console/keyboard.hpp"

namespace {

// The roving clock's call at every place: nothing waits, the terminal is asked once a millisecond.
void pollKeyWithNothingWaiting(benchmark::State& state) {
  BenchConsole console;
  for (auto _ : state) benchmark::DoNotOptimize(pollKey());
}
BENCHMARK(pollKeyWithNothingWaiting);

// The same when every call asks the terminal: the cost that the millisecond spacing saves.
void pollKeyAskingTheTerminalEveryCall(benchmark::State& state) {
  BenchConsole console;
  for (auto _ : state) {
    startKeyboard();
    benchmark::DoNotOptimize(pollKey());
  }
}
BENCHMARK(pollKeyAskingTheTerminalEveryCall);

// Decoding a burst of typing mixed with cursor keys and UTF-8.
void decodeTypedBurst(benchmark::State& state) {
  const std::string burst = "hello, world\033[A\033[1;5D\033OP\xc3\xa9\033q\r";
  std::deque<BiosKey> keys;
  std::optional<CursorReport> report;
  for (auto _ : state) {
    KeyDecoder decoder;
    decodeKeys(decoder, burst, false, keys, report);
    keys.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * burst.size()));
}
BENCHMARK(decodeTypedBurst);

}  // namespace
