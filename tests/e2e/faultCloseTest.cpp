// A save that fails while its channel is closed: the failure is reported once, the channel is
// free, and the old file stays whole.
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
const Schedule typedSchedule{"13:30:30", "echo new", "C:\\NEW", "N"};

// Counts the reports by their fixed location text, whatever message stands before it. Each search
// starts one character past the last match, so the loop moves on and ends at npos.
std::size_t reportsIn(const std::string& output) {
  const std::string location = " in line 0 of module TARNWIK1 at address ";
  std::size_t count = 0;
  for (std::size_t at = output.find(location); at != std::string::npos;
       at = output.find(location, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

TEST(FailedClose, IsReportedOnceAndLeavesTheOldFileWhole) {
  struct Case {
    const char* title;
    bool heldAtRename;    // the temporary file taken away while the save waits to put it in place
    std::string message;  // empty: any
  };
  const Case cases[] = {
      {"the data refused by a file size limit", false, "Disk full"},
      {"the finished file gone before it is put in place", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchFolder root;
    writeFileBytes(root / "tarnwick.cfg", fileOf(oldSchedule));
    ProgramSetup setup = timerBelowRoot(root.path);
    // Made in both cases, but the timer only learns of it through the environment added for the
    // rename case.
    SaveHold hold(SaveStep::rename);
    if (c.heldAtRename) {
      addEnvironment(setup, hold.environment());
    } else {
      // With a file size limit of 0 no regular file can grow, so the save's data is refused. The
      // limit survives exec and so holds for the timer.
      setup.arguments = {"-c", "ulimit -f 0; exec \"$0\"", setup.binary};
      setup.binary = "/bin/sh";
    }
    RedirectedProgram program(setup, typedLines(answersSaving(typedSchedule)));
    if (c.heldAtRename) {
      // The output is ignored here; the wait is for the save to reach its rename.
      ASSERT_TRUE(program.waitForOutput([&](const std::string&) { return hold.reached(); },
                                        "the save held"));
      // Removed only while the save is held, when the temporary file is finished, and before the
      // release, so the rename finds no source.
      std::filesystem::remove(root / ".tarnwick.cfg.tarnwick-new");
      hold.release();
    }
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(reportsIn(program.output()), 1u) << visibleExcerpt(program.output());
    if (c.message.empty()) {
      EXPECT_NE(fatalMessageIn(program.output()), "");
    } else {
      EXPECT_EQ(fatalMessageIn(program.output()), c.message);
    }
    EXPECT_EQ(program.exitStatus().code, 1) << program.exitStatus().text();
    EXPECT_EQ(readFileBytes(root / "tarnwick.cfg"), fileOf(oldSchedule));
    // The exact listing also fails on a temporary file left behind.
    EXPECT_EQ(folderEntries(root.path), (std::vector<std::string>{"START", "tarnwick.cfg"}));
  }
}
