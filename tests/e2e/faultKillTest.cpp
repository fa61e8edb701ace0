// A save cut short: the timer killed at each step of writing the schedule file leaves the old
// file or the new one whole, and the next start works with what it finds; an end signal during a
// save lets the save finish.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/saveHold.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

const Schedule oldSchedule{"12:00:00", "echo old", "C:\\", "Y"};
const Schedule typedSchedule{"13:30:30", "echo new", "C:\\NEW", "N"};
const Schedule laterSchedule{"23:00:00", "echo later", "C:\\", "Y"};

const std::string fileName = "TARNWICK.CFG";
const std::string temporaryName = ".TARNWICK.CFG.tarnwick-new";

struct KillCase {
  SaveStep step;
  bool oldFileThere;
  std::optional<Schedule> survivor;          // the file after the kill; none: no file
  std::optional<std::string> leftTemporary;  // the temporary file after the kill; none: gone
};

const KillCase killCases[] = {
    {SaveStep::write, true, oldSchedule, ""},
    {SaveStep::fsync, true, oldSchedule, fileOf(typedSchedule)},
    {SaveStep::rename, true, oldSchedule, fileOf(typedSchedule)},
    {SaveStep::dirsync, true, typedSchedule, std::nullopt},
    {SaveStep::rename, false, std::nullopt, fileOf(typedSchedule)},
};

}  // namespace

TEST(InterruptedSave, AKillLeavesOneWholeFileThatTheNextStartWorksWith) {
  for (const KillCase& cut : killCases) {
    SCOPED_TRACE(std::string("killed at ") + saveStepName(cut.step) +
                 (cut.oldFileThere ? ", replacing a file" : ", creating the file"));
    ScratchFolder root;
    if (cut.oldFileThere) writeFileBytes(root / fileName, fileOf(oldSchedule));
    SaveHold hold(cut.step);
    ProgramSetup held = timerBelowRoot(root.path);
    addEnvironment(held, hold.environment());
    {
      RedirectedProgram program(held, typedLines(answersSaving(typedSchedule)));
      ASSERT_TRUE(program.waitForOutput([&](const std::string&) { return hold.reached(); },
                                        "the save held"));
      kill(program.pid(), SIGKILL);
      ASSERT_TRUE(program.waitForExit());
      EXPECT_EQ(program.exitStatus().signal, SIGKILL) << program.exitStatus().text();
    }

    // Whole, old or new, never a mix; a temporary file only when the kill came before the rename.
    if (cut.survivor) {
      EXPECT_EQ(visibleBytes(readFileBytes(root / fileName)), visibleBytes(fileOf(*cut.survivor)));
    } else {
      EXPECT_FALSE(std::filesystem::exists(root / fileName));
    }
    if (cut.leftTemporary) {
      EXPECT_EQ(visibleBytes(readFileBytes(root / temporaryName)),
                visibleBytes(*cut.leftTemporary));
    } else {
      EXPECT_FALSE(std::filesystem::exists(root / temporaryName));
    }

    // The next start shows what survived and saves over it; nothing of the killed save is in the
    // way, neither its temporary file nor its locks.
    auto next = runRedirected(timerBelowRoot(root.path), typedLines(answersSaving(laterSchedule)));
    Schedule shown = cut.survivor.value_or(Schedule{});
    EXPECT_NE(next.output.find("An Event Time Is Scheduled For " + shown.eventTime + "\r\n\r\n" +
                               "The Scheduled Program Is      " + shown.programName + "\r\n"),
              std::string::npos)
        << visibleExcerpt(next.output);
    EXPECT_EQ(fatalMessageIn(next.output), "");
    EXPECT_EQ(next.status.code, 0) << next.status.text();
    EXPECT_EQ(readFileBytes(root / fileName), fileOf(laterSchedule));
    EXPECT_EQ(folderEntries(root.path), (std::vector<std::string>{"START", fileName}));
  }
}

TEST(InterruptedSave, AnEndSignalLetsItFinish) {
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
    ScratchFolder folder;
    writeFileBytes(folder / fileName, fileOf(oldSchedule));
    SaveHold hold(SaveStep::fsync);
    ProgramSetup setup = timerInFolder(folder);
    addEnvironment(setup, hold.environment());
    PtyProgram program(setup);
    ASSERT_TRUE(program.waitForText("Time For Scheduled Event " + oldSchedule.eventTime));
    program.send(terminalKeys::f1);
    typeNewSchedule(program, typedSchedule);
    answerPrompt(program, "Is this correct", "");
    ASSERT_TRUE(program.waitFor([&] { return hold.reached(); }, "the save held"));
    // The signal is pending before the save may go on.
    program.sendSignal(signalNumber);
    hold.release();
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
    EXPECT_EQ(readFileBytes(folder / fileName), fileOf(typedSchedule));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{fileName});
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
    EXPECT_TRUE(program.cursor().visible);
  }
}
