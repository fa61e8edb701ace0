// The roving clock with its output redirected (the keys still come from the terminal): every
// place of a sweep is there as its three lines, 20 rows of 56 columns, and each sweep begins with
// the time alone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

// The lines of the first `bytes` of a file, each without its CR LF.
std::vector<std::string> firstLines(const std::string& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string text(bytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(bytes));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool isTime(const std::string& line) { return secondsOfTimeText(line) >= 0; }

}  // namespace

TEST(RedirectedSweep, EachSweepIsItsTimeThenTwentyRowsOfFiftySixPlaces) {
  ScratchFolder folder;
  std::string eventTime = writeQuietSchedule(folder);
  ProgramSetup setup = timerInFolder(folder);
  std::string out = folder / "out.txt";
  setup.arguments = {"-c", "exec \"$0\" > \"$OUT\"", setup.binary};
  setup.binary = "/bin/sh";
  setup.environment.emplace_back("OUT", out);
  PtyProgram program(setup);

  // A sweep is some 150 KB of lines: two of them and the start of a third.
  constexpr std::size_t enough = 400000;
  ASSERT_TRUE(program.waitFor(
      [&] { return std::filesystem::exists(out) && std::filesystem::file_size(out) >= enough; },
      "two sweeps in the output"));
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);

  std::vector<std::string> lines = firstLines(out, enough);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines[0].substr(0, 1), "\a") << "the bell of the load comes first";
  lines[0].erase(0, 1);
  std::size_t at = 0;
  for (int sweep = 1; sweep <= 2; ++sweep) {
    SCOPED_TRACE("sweep " + std::to_string(sweep));
    ASSERT_LT(at, lines.size());
    ASSERT_TRUE(isTime(lines[at])) << visibleBytes(lines[at]);
    ++at;
    int places = 0;
    while (at + 2 < lines.size() && !isTime(lines[at])) {
      ASSERT_EQ(lines[at].substr(0, 14), " Current time ") << "place " << places + 1;
      ASSERT_TRUE(isTime(lines[at].substr(14))) << visibleBytes(lines[at]);
      ASSERT_EQ(lines[at + 1], "                    Time For Scheduled Event " + eventTime);
      ASSERT_EQ(lines[at + 2], "                       Press F1 To Change Or Abort");
      at += 3;
      ++places;
    }
    EXPECT_EQ(places, 20 * 56);
  }
}
