// The event's command, a line for the shell, as the real timer runs it with its own interpreter
// (which the timer then skips, starting the shell itself) and with a copy of that interpreter
// elsewhere (which runs): the terminal shows the same, and the record of runs holds the same
// launch and the same command end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ptyProgram.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

enum class Interpreter { own, copy };

struct LineRun {
  std::string output;   // what the terminal got from the command on
  std::string records;  // the kinds of the log's records and the command end's status
  int exitCode = -1;
};

// The record's kind ("launch") and, for a command end, its status ("exit_status":3): a line of
// the record of runs as far as both ways must agree.
std::string summaryOf(const std::string& line) {
  std::string summary;
  for (const char* kind : {"launch", "command_end", "end"}) {
    if (line.find("\"record\":\"" + std::string(kind) + "\"") != std::string::npos) summary = kind;
  }
  if (summary == "command_end") {
    for (const char* field : {"\"exit_status\":", "\"signal\":"}) {
      std::size_t at = line.find(field);
      if (at != std::string::npos)
        summary += " " + line.substr(at, line.find_first_of(",}", at) - at);
    }
  }
  return summary;
}

// The timer in a scratch folder, the clock at 11:59:58 at its start, the event at 12:00:00 with
// cycle N; COMSPEC unset (the timer provides its own interpreter) or a copy of it in C:\COPY.
// `wrapper` starts the timer through another program (a mount namespace) when given.
LineRun runLine(const std::string& command, Interpreter interpreter,
                const std::vector<std::string>& wrapper = {}) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "COPY");
  std::filesystem::copy_file(TARNWICK_INTERPRETER_BINARY, folder / "COPY/TC.EXE");
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", command, "C:\\", "N"}));
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, shiftedClock(offsetToTimeOfDay(11, 59, 58)));
  addEnvironment(setup, {{"TARNWICK_PACE", "20"}, {"TARNWICK_LOG", folder / "run.log"}});
  if (interpreter == Interpreter::copy) addEnvironment(setup, {{"COMSPEC", "C:\\COPY\\TC.EXE"}});
  if (!wrapper.empty()) {
    setup.arguments = wrapper;
    setup.arguments.push_back(setup.binary);
    setup.binary = wrapper.front();
    setup.arguments.erase(setup.arguments.begin());
  }
  PtyProgram program(setup);
  LineRun run;
  if (!program.waitForExit()) return run;
  run.exitCode = program.exitStatus().code;
  // The launch's bell comes right before the command's output.
  std::size_t bell = program.output().rfind('\a');
  run.output = program.output().substr(bell == std::string::npos ? 0 : bell + 1);
  std::istringstream log(readFileBytes(folder / "run.log"));
  for (std::string line; std::getline(log, line);) run.records += summaryOf(line) + "\n";
  return run;
}

}  // namespace

TEST(ShellLineLaunch, TheTimerShowsAndRecordsALineAlikeWithItsOwnInterpreterOrACopy) {
  ScopedVariable noComspec{"COMSPEC", std::nullopt};
  struct Case {
    const char* command;
    const char* commandEnd;
  };
  const Case cases[] = {
      {"echo \x84 'a  b' && echo done; exit 3", "command_end \"exit_status\":3"},
      {"echo gone >&2; kill -TERM $$", "command_end \"signal\":15"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.command);
    LineRun own = runLine(row.command, Interpreter::own);
    LineRun copy = runLine(row.command, Interpreter::copy);
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_EQ(own.records, "launch\n" + std::string(row.commandEnd) + "\nend\n");
    EXPECT_EQ(copy.records, own.records);
    EXPECT_NE(own.output.find("\r\n"), std::string::npos) << own.output;
    EXPECT_EQ(own.output.substr(0, own.output.find("\r\n")),
              copy.output.substr(0, copy.output.find("\r\n")));
  }
}

// With /bin/sh hidden (by /dev/null mounted over it in a mount namespace of the timer's own), the
// interpreter says that it cannot run the shell and ends with 127; the timer says and records the
// same when it starts the shell itself.
TEST(ShellLineLaunch, AShellThatCannotStartIsSaidAndRecordedAlike) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  ScopedVariable noComspec{"COMSPEC", std::nullopt};
  const std::vector<std::string> hidingTheShell = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                                                   "mount --bind /dev/null /bin/sh && exec \"$0\""};
  LineRun own = runLine("echo never", Interpreter::own, hidingTheShell);
  if (own.exitCode != 0 && own.records.empty()) GTEST_SKIP() << "no mount namespace here";
  LineRun copy = runLine("echo never", Interpreter::copy, hidingTheShell);
  EXPECT_EQ(own.exitCode, 0);
  EXPECT_EQ(own.records, "launch\ncommand_end \"exit_status\":127\nend\n");
  EXPECT_EQ(copy.records, own.records);
  const std::string said = "Cannot run /bin/sh: Permission denied\r";
  EXPECT_NE(own.output.find(said), std::string::npos) << own.output;
  EXPECT_NE(copy.output.find(said), std::string::npos) << copy.output;
  EXPECT_EQ(own.output.find("never"), std::string::npos);
}
