// What the terminal's type decides once the timer runs: whether the cursor shape, ECH and DECTCEM
// are sent, and whether a terminal is drawn on at all when standard output is redirected.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/terminfoFolder.hpp"
#include "support/timerRun.hpp"

namespace {

const std::regex cursorShapeSequence("\033\\[[0-9]* q");

ProgramSetup timerWithSchedule(const ScratchFolder& folder, const Environment& variables) {
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}));
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, variables);
  return setup;
}

// The first bytes of a file that grows faster than a test could read it whole.
std::string fileStart(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(4096, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Ends the timer at its clock with SIGTERM, which gives the terminal back: the default cursor
// shape goes to a terminal that takes it.
void endAtTheClock(PtyProgram& program, const std::function<bool()>& atTheClock) {
  ASSERT_TRUE(program.waitFor(atTheClock, "the clock"));
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

}  // namespace

TEST(TerminalType, TheCursorShapeGoesOnlyToTerminalsThatTakeIt) {
  TerminfoFolder types;
  const struct {
    const char* type;
    bool takesShape;
  } cases[] = {
      {"xterm-256color", true},
      {"tmux-256color", true},
      {"screen", true},  // by its family: its description does not name the sequence
      {"linux", false},  // its console ignores DECSCUSR
      {"vt100", false},
      {"tarnwick-shaped", true},             // by its description
      {"xterm-tarnwick-undescribed", true},  // no description: an xterm by its name
      {"tarnwick-undescribed", false},  // no description: a VT terminal, shown, without the shape
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.type);
    ScratchFolder folder;
    PtyProgram program(
        timerWithSchedule(folder, {{"TERMINFO", types.path}, {"TERM", testCase.type}}));
    endAtTheClock(program,
                  [&] { return program.screenText().find("Current time") != std::string::npos; });
    EXPECT_EQ(std::regex_search(program.output(), cursorShapeSequence), testCase.takesShape);
  }
}

// vt100's description has neither ech nor civis/cnorm: the clock, the dialog and a line erased at
// its prompt reach it without ECH and without DECTCEM, and the erased line leaves nothing behind.
TEST(TerminalType, ATypeWithoutEchOrCivisGetsNeitherSequence) {
  const std::regex eraseCharacters("\033\\[[0-9]*X");
  const struct {
    const char* type;
    bool takesBoth;
  } cases[] = {{"vt100", false}, {"xterm-256color", true}};
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.type);
    ScratchFolder folder;
    PtyProgram program(timerWithSchedule(folder, {{"TERM", testCase.type}}));
    ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
    program.send(terminalKeys::f1);
    const std::string question = "Would You Like To Change The Event Time or Abort?";
    ASSERT_TRUE(program.waitForText(question));
    program.send("an answer to erase");
    ASSERT_TRUE(program.waitForText(question + " an answer to erase"));
    program.send("\x15");  // Ctrl+U erases the line
    ASSERT_TRUE(program.waitFor([&] { return program.rowText(program.cursor().row) == question; },
                                "the line erased"));
    endAtTheClock(program, [] { return true; });
    EXPECT_EQ(std::regex_search(program.output(), eraseCharacters), testCase.takesBoth);
    EXPECT_EQ(program.output().find("\033[?25") != std::string::npos, testCase.takesBoth);
  }
}

// With standard output redirected the screens go there as text; a terminal whose type cannot show
// them serves for keys only and gets no byte, also while the dialog waits for a key, while one
// that can is drawn on as ever.
TEST(TerminalType, WithOutputRedirectedATerminalIsDrawnOnOnlyWhenItsTypeCanShowTheScreen) {
  const struct {
    const char* type;
    bool drawnOn;
  } cases[] = {{"dumb", false}, {"xterm-256color", true}};
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.type);
    ScratchFolder folder;
    ProgramSetup timer = timerWithSchedule(folder, {{"TERM", testCase.type}});
    std::string screens = folder / "screens.txt";
    ProgramSetup setup = timer;
    setup.binary = "/bin/sh";
    setup.arguments = {"-c", "exec \"$0\" >\"$1\"", timer.binary, screens};
    PtyProgram program(setup);
    ASSERT_TRUE(program.waitFor(
        [&] { return fileStart(screens).find("Current time") != std::string::npos; }, "the clock"));
    // The dialog, opened with F1, waits for a key.
    program.send(terminalKeys::f1);
    ASSERT_TRUE(program.waitUntilWaitingForInput());
    endAtTheClock(program, [] { return true; });
    EXPECT_EQ(!program.output().empty(), testCase.drawnOn) << visibleBytes(program.output());
  }
}
