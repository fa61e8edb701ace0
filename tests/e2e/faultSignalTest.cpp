// An end signal in the middle of the setup dialog, with a line half typed at a prompt: the
// terminal gets back its settings, a visible cursor and its default shape, and the schedule file
// stays exactly as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

const Schedule saved{"12:00:00", "echo hi", "C:\\", "Y"};

struct Answer {
  std::string prompt;
  std::string line;
};

// The prompts of one pass through the dialog, with answers that lead from each to the next.
const std::vector<Answer> way = {
    {"Would You Like To Change The Event Time or Abort", "y"},
    {"Would You Like To Abort Now", "n"},
    {"Enter The Time For The Event.", "13:30:30"},
    {"Enter The File Or Program That You Wish To Schedule", "echo new"},
    {"ie, C:\\telix", "C:\\NEW"},
    {"Enter Y for EVENT TIME To Continue with Cycle", "N"},
    {"Is this correct", ""},
};

struct HalfLine {
  std::size_t stop;   // the prompt of `way` at which the signal comes
  std::string keys;   // typed there, without Enter
  std::string shown;  // what then stands behind the prompt
};

const HalfLine halfLines[] = {
    {0, "n", "n"},
    {2, "13:3", "13:3"},
    {4, std::string("C:\\NE") + std::string(terminalKeys::left) + std::string(terminalKeys::left),
     "C:\\NE"},
    // An answer that would save, or start a new pass, had it been accepted.
    {6, "n", "n"},
};

}  // namespace

TEST(EndSignalInTheDialog, RestoresTheTerminalAndKeepsTheFile) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    for (const HalfLine& half : halfLines) {
      SCOPED_TRACE((signalNumber == SIGTERM ? "SIGTERM at " : "SIGHUP at ") +
                   way[half.stop].prompt);
      ScratchFolder folder;
      writeFileBytes(folder / "TARNWICK.CFG", fileOf(saved));
      PtyProgram program(timerInFolder(folder));
      ASSERT_TRUE(program.waitForText("Time For Scheduled Event " + saved.eventTime));
      program.send(terminalKeys::f1);
      for (std::size_t step = 0; step < half.stop; ++step) {
        ASSERT_TRUE(program.waitForText(way[step].prompt + "?"));
        program.send(way[step].line);
        program.send(terminalKeys::enter);
      }
      ASSERT_TRUE(program.waitForText(way[half.stop].prompt + "?"));
      program.send(half.keys);
      ASSERT_TRUE(program.waitForText(way[half.stop].prompt + "? " + half.shown));
      // The line editor's own cursor shape, so that its end can be seen.
      ASSERT_TRUE(
          program.waitFor([&] { return program.cursor().shape == 2; }, "an underline cursor"));

      program.sendSignal(signalNumber);
      ASSERT_TRUE(program.waitForExit());
      EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
      EXPECT_EQ(program.exitStatus().code, 0);
      EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
      EXPECT_TRUE(program.cursor().visible);
      EXPECT_EQ(program.cursor().shape, 1) << "the terminal's default shape";
      EXPECT_EQ(readFileBytes(folder / "TARNWICK.CFG"), fileOf(saved));
      EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"TARNWICK.CFG"});
    }
  }
}

namespace {

struct PromptEnd {
  const char* title;
  std::string schedule;  // the file's bytes
  void (*bringAbout)(PtyProgram&);
  int exitCode;  // that of the end that showed the key prompt
};

const PromptEnd promptEnds[] = {
    // A file of three records fails at the first load.
    {"a fatal report", scheduleFileText({"12:00:00", "echo hi", "C:\\"}), [](PtyProgram&) {}, 1},
    {"the break", fileOf(saved),
     [](PtyProgram& program) {
       ASSERT_TRUE(program.waitForText("Time For Scheduled Event 12:00:00"));
       program.send(terminalKeys::f1);
       ASSERT_TRUE(program.waitForText(way[0].prompt + "?"));
       program.send(terminalKeys::ctrlC);
     },
     0},
};

}  // namespace

TEST(EndSignalAtTheKeyPrompt, EndsWithTheExitCodeOfTheEndUnderWay) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    for (const PromptEnd& end : promptEnds) {
      SCOPED_TRACE((signalNumber == SIGTERM ? "SIGTERM after " : "SIGHUP after ") +
                   std::string(end.title));
      ScratchFolder folder;
      writeFileBytes(folder / "TARNWICK.CFG", end.schedule);
      PtyProgram program(timerInFolder(folder));
      end.bringAbout(program);
      ASSERT_TRUE(program.waitForText("Hit any key to return to system"));
      program.sendSignal(signalNumber);
      ASSERT_TRUE(program.waitForExit());
      EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
      EXPECT_EQ(program.exitStatus().code, end.exitCode);
      EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
      EXPECT_TRUE(program.cursor().visible);
      EXPECT_EQ(readFileBytes(folder / "TARNWICK.CFG"), end.schedule);
    }
  }
}
