// The zone check of the clock: one look at the zone file's identity, as the clock makes it at
// most once a second, and the clock's text read as a place reads it while the zone is followed.
// The look's share of a place is the look divided by the places of a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/text.hpp"
#include "console/clock.hpp"
#include "console/timeZone.hpp"

namespace {

namespace fs = std::filesystem;

// TZ naming a copy of a zone file in a folder of its own, followed from the start.
struct FollowedZone {
  std::string folder;
  FollowedZone() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    fs::copy_file("/usr/share/zoneinfo/Europe/Berlin", folder + "/zone");
    setenv("TZ", (folder + "/zone").c_str(), 1);
    startTimeZone();
  }
  ~FollowedZone() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

void zoneFileLook(benchmark::State& state) {
  FollowedZone zone;
  auto now = std::chrono::steady_clock::now();
  for (auto _ : state) {
    now += std::chrono::seconds(1);  // a look is due at every call
    followTimeZone(now);
  }
}
BENCHMARK(zoneFileLook);

Text clockText;

void clockTextFollowingZone(benchmark::State& state) {
  FollowedZone zone;
  for (auto _ : state) {
    clockText = timeOfDayText();
    benchmark::DoNotOptimize(clockText);
  }
}
BENCHMARK(clockTextFollowingZone)->MinTime(2);

}  // namespace
