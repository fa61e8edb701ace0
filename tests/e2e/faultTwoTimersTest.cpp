// Two timers that save the same schedule file at once: the one that comes second is refused
// with "Permission denied", the first saves, and the file holds exactly its schedule.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/redirectedProgram.hpp"
#include "support/saveHold.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

const Schedule oldSchedule{"12:00:00", "echo old", "C:\\", "Y"};
const Schedule firstSchedule{"13:30:30", "echo first", "C:\\FIRST", "N"};
const Schedule secondSchedule{"14:45:00", "echo second", "C:\\SECOND", "Y"};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(TwoTimers, TheSecondSaveIsRefusedWhileTheFirstIsUnderWay) {
  // With an old file the second timer meets the lock on it; with none yet, the lock on the first
  // timer's temporary file.
  for (bool oldFileThere : {true, false}) {
    SCOPED_TRACE(oldFileThere ? "replacing a file" : "creating the file");
    ScratchFolder root;
    std::string file = root / "TARNWICK.CFG";
    if (oldFileThere) writeFileBytes(file, fileOf(oldSchedule));

    // The second timer reads the file and waits at its confirmation, before the first one holds it.
    std::vector<std::string> secondAnswers = answersSaving(secondSchedule);
    secondAnswers.pop_back();
    RedirectedProgram second(timerBelowRoot(root.path), typedLines(secondAnswers), true);
    ASSERT_TRUE(second.waitForOutput(
        [](const std::string& output) { return endsWith(output, "Is this correct? "); },
        "the second timer at its confirmation"));

    SaveHold hold(SaveStep::fsync);
    ProgramSetup heldSetup = timerBelowRoot(root.path);
    addEnvironment(heldSetup, hold.environment());
    RedirectedProgram first(heldSetup, typedLines(answersSaving(firstSchedule)));
    ASSERT_TRUE(first.waitForOutput([&](const std::string&) { return hold.reached(); },
                                    "the first timer held inside its save"));

    second.send("\r");
    second.closeInput();
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(fatalMessageIn(second.output()), "Permission denied")
        << visibleExcerpt(second.output());
    EXPECT_EQ(second.exitStatus().code, 1) << second.exitStatus().text();

    hold.release();
    ASSERT_TRUE(first.waitForExit());
    EXPECT_EQ(fatalMessageIn(first.output()), "") << visibleExcerpt(first.output());
    EXPECT_EQ(first.exitStatus().code, 0) << first.exitStatus().text();
    // The preloaded library is quiet, also beside the sanitizer runtime.
    EXPECT_EQ(first.errors(), "");

    EXPECT_EQ(visibleBytes(readFileBytes(file)), visibleBytes(fileOf(firstSchedule)));
    EXPECT_EQ(folderEntries(root.path), (std::vector<std::string>{"START", "TARNWICK.CFG"}));
  }
}
