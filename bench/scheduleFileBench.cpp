/*
 * Measures writing and reading the schedule file, and scanning a typed value. Each file benchmark
 * first builds a BenchDrive, which points the drive table at a fresh folder, and then writes
 * tarnwick.cfg through saveSchedule. The scan works on a string alone and needs no drive.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/text.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/drives.hpp"

namespace {

// Drive C: on a fresh folder of the temporary directory, removed at the end.
struct BenchDrive {
  std::string root;
  BenchDrive() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    char resolved[PATH_MAX];
    // mkdtemp puts the chosen name into pattern itself, so it has to run before realpath reads it.
    if (mkdtemp(pattern.data()) == nullptr || realpath(pattern.c_str(), resolved) == nullptr)
      std::abort();
    root = resolved;
    DriveTable table;
    // Drives count from A: as 0, so index 2 is C:.
    table.hostRoot[2] = root;
    setDrives(table);
  }
  ~BenchDrive() { std::filesystem::remove_all(root); }
};

void saveSchedule(const ScheduleRecord& schedule) {
  openForWriting(21, "tarnwick.cfg");
  writeTextLine(21, schedule.eventTime);
  writeTextLine(21, schedule.programName);
  writeTextLine(21, schedule.programPath);
  writeTextLine(21, schedule.cycleAnswer);
  closeChannel(21);
}

void loadSchedule(benchmark::State& state) {
  BenchDrive drive;
  saveSchedule({"13:30:30", "telix", "C:\\telix", "Y"});
  ScheduleRecord schedule;
  for (auto _ : state) {
    loadSchedule(1, "tarnwick.cfg", schedule);
    benchmark::DoNotOptimize(schedule);
  }
}
BENCHMARK(loadSchedule);

// Dominated by the syncs that make the replacement durable.
void saveScheduleDurably(benchmark::State& state) {
  BenchDrive drive;
  for (auto _ : state) saveSchedule({"13:30:30", "telix", "C:\\telix", "Y"});
}
BENCHMARK(saveScheduleDurably)->Unit(benchmark::kMicrosecond);

void readLongRecord(benchmark::State& state) {
  BenchDrive drive;
  saveSchedule({std::string(32767, 'x'), "", "", ""});
  // Opening and closing belong to the timed work, as each pass reads the 32767-character first
  // record anew.
  for (auto _ : state) {
    openForReading(1, "tarnwick.cfg");
    benchmark::DoNotOptimize(readTextValue(1));
    closeChannel(1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 32767);
}
BENCHMARK(readLongRecord);

void scanTypedLine(benchmark::State& state) {
  // Blanks stand outside the quotes, and a blank and a comma inside them.
  const Text line = "   \"C:\\my, dir\"  ";
  for (auto _ : state) benchmark::DoNotOptimize(scanTextValue(line));
}
BENCHMARK(scanTypedLine);

}  // namespace
