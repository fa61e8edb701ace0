// The record of runs under rotation while the timer runs: each of logrotate's ways, by hand and by
// logrotate itself, leaves the next occurrence's lines in the file that the path names, with no
// line lost; a FIFO or another user's link put at the path never holds the timer up and never
// gets a line, and the lines lost meanwhile are counted on the next one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ptyProgram.hpp"
#include "support/runRecords.hpp"
#include "support/scratchFolder.hpp"
#include "support/steppedClock.hpp"
#include "support/throwAwayUsers.hpp"
#include "support/timerRun.hpp"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The exit status of a shell command line that the test runs itself.
int shell(const std::string& line) {
  int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Debian's logrotate forced through a configuration in the folder, with a state file of its own.
// The configuration is private: logrotate ignores one that others may write.
int logrotate(const std::string& folder, const std::string& configuration) {
  writeFileBytes(folder + "/rotate.conf", configuration);
  chmod((folder + "/rotate.conf").c_str(), 0600);
  return shell("logrotate -f -s '" + folder + "/rotate.state' '" + folder + "/rotate.conf'");
}

// A daily event at 12:00:00 on a clock that the test steps, recording to run.log in a scratch
// folder; the command appends the date it runs on to runs.txt.
class RunLogRotation : public ::testing::Test {
 protected:
  ProgramSetup timer(const std::string& localStart) {
    writeFileBytes(
        folder / "tarnwick.cfg",
        scheduleFileText({"12:00:00", "date +%F >> " + (folder / "runs.txt"), "C:\\", "Y"}));
    clock.emplace(folder / "clock.offset", epochOfLocalTime("UTC", localStart));
    ProgramSetup setup = timerInFolder(folder);
    addEnvironment(setup, clock->environment("UTC"));
    addEnvironment(setup, {{"TARNWICK_PACE", "20"}, {"TARNWICK_LOG", log}});
    return setup;
  }

  std::size_t runs() const {
    std::string ran = readFileBytes(folder / "runs.txt");
    return static_cast<std::size_t>(std::count(ran.begin(), ran.end(), '\n'));
  }

  // Waits until the command has run so many times.
  ::testing::AssertionResult waitForRuns(PtyProgram& program, std::size_t count) {
    return program.waitFor([&] { return runs() >= count; },
                           std::to_string(count) + " run(s) of the command");
  }

  void endTimer(PtyProgram& program) {
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
  }

  ScratchFolder folder;
  std::string log = folder / "run.log";
  std::optional<SteppedClock> clock;
};

// The dates of the launches in records, "2026-06-01 2026-06-02 ".
std::string launchDates(const std::vector<Json>& records) {
  std::string dates;
  for (const Json& launch : recordsOf(records, "launch")) {
    dates += launch["time"].get<std::string>().substr(0, 10) + " ";
  }
  return dates;
}

}  // namespace

TEST_F(RunLogRotation, EachWayOfRotatingLeavesTheNextOccurrencesLinesInTheFileThePathNames) {
  struct Case {
    const char* what;
    std::function<void(const std::string& log, const std::string& folder)> rotate;
    const char* rotated;  // the name the first day's lines end up in, gzipped when it ends so
  };
  const Case cases[] = {
      {"renamed, and a new file created",
       [](const std::string& path, const std::string&) {
         fs::rename(path, path + ".1");
         writeFileBytes(path, "");
       },
       "run.log.1"},
      {"renamed and compressed",
       [](const std::string& path, const std::string&) {
         fs::rename(path, path + ".1");
         ASSERT_EQ(shell("gzip '" + path + ".1'"), 0);
       },
       "run.log.1.gz"},
      {"removed", [](const std::string& path, const std::string&) { fs::remove(path); }, ""},
      {"copied and truncated",
       [](const std::string& path, const std::string&) {
         fs::copy_file(path, path + ".1");
         fs::resize_file(path, 0);
       },
       "run.log.1"},
      {"by logrotate, created anew and compressed",
       [](const std::string& path, const std::string& at) {
         ASSERT_EQ(logrotate(at, path + " {\n  rotate 2\n  create 0600\n  compress\n}\n"), 0);
       },
       "run.log.1.gz"},
      {"by logrotate, copied and truncated",
       [](const std::string& path, const std::string& at) {
         ASSERT_EQ(logrotate(at, path + " {\n  rotate 2\n  copytruncate\n}\n"), 0);
       },
       "run.log.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"run.log", "run.log.1", "run.log.1.gz", "runs.txt"}) {
      fs::remove(folder / name);
    }
    PtyProgram program(timer("2026-06-01 11:59:58"));
    ASSERT_TRUE(waitForRuns(program, 1));
    ASSERT_TRUE(program.waitFor([&] { return kindsOf(recordsIn(log)) == "launch command_end "; },
                                "the first day's lines"));
    c.rotate(log, folder.path);
    if (::testing::Test::HasFatalFailure()) return;
    bool timerCreates = !fs::exists(log);
    // On to two seconds before the next day's event.
    clock->step(86400 - 4);
    ASSERT_TRUE(waitForRuns(program, 2));
    ASSERT_TRUE(program.waitFor([&] { return kindsOf(recordsIn(log)) == "launch command_end "; },
                                "the second day's lines at the path"));
    endTimer(program);

    std::vector<Json> now = recordsIn(log);
    EXPECT_EQ(kindsOf(now), "launch command_end end ");
    EXPECT_EQ(launchDates(now), "2026-06-02 ");
    for (const Json& record : now) EXPECT_FALSE(record.contains("lost")) << record.dump();
    struct stat status {};
    ASSERT_EQ(stat(log.c_str(), &status), 0);
    if (timerCreates) {
      EXPECT_EQ(status.st_mode & 0077, 0u) << "made as at start";
    }
    if (*c.rotated == '\0') continue;
    std::string rotated = folder / c.rotated;
    std::string plain = rotated;
    if (plain.ends_with(".gz")) {
      plain = folder / "unpacked.log";
      ASSERT_EQ(shell("gzip -dc '" + rotated + "' > '" + plain + "'"), 0);
    }
    std::vector<Json> before = recordsIn(plain);
    EXPECT_EQ(kindsOf(before), "launch command_end ");
    EXPECT_EQ(launchDates(before), "2026-06-01 ");
  }
}

TEST_F(RunLogRotation, AFifoOrAnotherUsersLinkAtThePathHoldsNothingUpAndGetsNoLine) {
  ThrowAwayUsers users;
  std::optional<ThrowAwayUser> other;
  if (geteuid() == 0) other = users.addUser();
  struct Case {
    const char* what;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a FIFO that the test reads", false},
      {"a FIFO that no one reads", false},
      {"another user's link to their file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !other) {
      std::printf("skipped: %s needs root to make another user\n", c.what);
      continue;
    }
    for (const char* name : {"run.log", "run.log.1", "runs.txt", "theirs.log"}) {
      fs::remove(folder / name);
    }
    // Nothing happens before the test steps the clock.
    PtyProgram program(timer("2026-06-01 11:00:00"));
    ASSERT_TRUE(program.waitForText("Current time 11:00:0"));
    fs::rename(log, log + ".1");
    int reader = -1;
    std::string target = folder / "theirs.log";
    if (c.needsRoot) {
      writeFileBytes(target, "");
      ASSERT_EQ(chown(target.c_str(), other->uid, other->gid), 0);
      ASSERT_EQ(chmod(target.c_str(), 0666), 0);
      fs::create_symlink(target, log);
      ASSERT_EQ(lchown(log.c_str(), other->uid, other->gid), 0);
    } else {
      ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
      if (std::string(c.what) == "a FIFO that the test reads") {
        reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
      }
    }
    clock->step(3600 - 4);
    ASSERT_TRUE(waitForRuns(program, 1));
    ASSERT_TRUE(program.waitForText("Current time 12:00:01"));
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(read(reader, &byte, 1), 0) << "a line reached the FIFO";
      close(reader);
    }
    if (c.needsRoot) {
      EXPECT_EQ(readFileBytes(target), "");
    }
    fs::remove(log);
    endTimer(program);

    std::vector<Json> records = recordsIn(log);
    ASSERT_EQ(kindsOf(records), "end ");
    EXPECT_EQ(records[0].value("lost", 0), 2) << "the launch and the command's end";
    EXPECT_EQ(readFileBytes(log + ".1"), "");
  }
}
