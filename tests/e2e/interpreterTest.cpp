// The command interpreter on its own, with redirected standard streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/interpreterRun.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "system/driveHandOver.hpp"

namespace {

constexpr const char* token = "0123456789abcdef";

// Drive C: a scratch folder with the folders Sub and Sub/Deeper, drive D: another one with WORK.
class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "Sub/Deeper");
    std::filesystem::create_directories(otherDrive / "WORK");
    state.table.hostRoot[2] = std::filesystem::canonical(folder.path);
    state.table.hostRoot[3] = std::filesystem::canonical(otherDrive.path);
    state.token = token;
  }

  // Runs the interpreter with the drive table handed in on the private channel: its standard
  // output goes to a file, and the return pipe is the pipe that the test reads.
  InterpreterRun runWithTable(const std::vector<std::string>& arguments,
                              const std::string& input = "", const Environment& more = {}) {
    return runInterpreterWithTable(state, arguments, input, {folder.path, "3", "&1", more});
  }

  // Runs the interpreter without a channel, as a user would start it.
  RedirectedResult runAlone(const std::vector<std::string>& arguments, const std::string& directory,
                            const std::string& input = "") {
    ProgramSetup setup{
        TARNWICK_INTERPRETER_BINARY, arguments, {{"TARNWICK_DRIVE_C", folder.path}}, directory};
    return runRedirected(setup, input);
  }

  ScratchFolder folder;
  ScratchFolder otherDrive;
  DriveState state;
};

}  // namespace

TEST_F(Interpreter, DriveCommandsHandBackTheChangedTable) {
  struct Case {
    std::string command;
    std::string startDirectory;  // of drive C:
    std::string directoryOfC;
    std::string directoryOfD;
    int currentDrive;
  };
  const Case cases[] = {
      {"/C cd \\sub", "", "Sub", "", 2},
      {"/C CD SUB\\deeper", "", "Sub/Deeper", "", 2},
      {"/C chdir ..", "Sub/Deeper", "Sub", "", 2},
      {"/C cd..", "Sub", "", "", 2},
      {"/C cd\\", "Sub/Deeper", "", "", 2},
      {"/C cd d:\\work", "Sub", "Sub", "WORK", 2},  // the current drive stays
      {"/C d:", "Sub", "Sub", "", 3},
      {"/C cd nowhere", "Sub", "Sub", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    state.table.currentDirectory[2] = c.startDirectory;
    InterpreterRun run = runWithTable({c.command});
    ASSERT_TRUE(run.handedBack) << visibleBytes(run.result.output);
    EXPECT_EQ(run.handedBack->token, token);
    EXPECT_EQ(run.handedBack->table.currentDirectory[2], c.directoryOfC);
    EXPECT_EQ(run.handedBack->table.currentDirectory[3], c.directoryOfD);
    EXPECT_EQ(run.handedBack->table.currentDrive, c.currentDrive);
  }
}

TEST_F(Interpreter, RefusalsAreReportedAsDosReportsThem) {
  struct Case {
    std::string command;
    std::string message;
  };
  const Case cases[] = {
      {"/C cd nowhere", "Invalid directory\r\n"},
      {"/C cd \\sub\\deeper\\..\\..\\none", "Invalid directory\r\n"},
      {"/C cd q:\\", "Invalid drive specification\r\n"},
      {"/C cd q:", "Invalid drive specification\r\n"},
      {"/C Q:", "Invalid drive specification\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpreterRun run = runWithTable({c.command});
    EXPECT_EQ(run.result.errors, c.message);
    EXPECT_EQ(run.result.status.code, 1);
    ASSERT_TRUE(run.handedBack);
    EXPECT_EQ(run.handedBack->table.currentDirectory, state.table.currentDirectory);
    EXPECT_EQ(run.handedBack->table.currentDrive, 2);
  }
}

TEST_F(Interpreter, CdWithoutAPathShowsTheCurrentDirectory) {
  EXPECT_EQ(runAlone({"/C cd"}, folder / "Sub/Deeper").output, "C:\\SUB\\DEEPER\r\n");
  EXPECT_EQ(runAlone({"/C cd"}, folder.path).output, "C:\\\r\n");
  state.table.currentDirectory[2] = "Sub";
  state.table.currentDirectory[3] = "WORK";
  EXPECT_EQ(runWithTable({"/C cd"}).printed, "C:\\SUB\r\n");
  EXPECT_EQ(runWithTable({"/C chdir d:"}).printed, "D:\\WORK\r\n");
}

TEST_F(Interpreter, WithoutAChannelDriveCIsTheStartDirectory) {
  ProgramSetup setup{TARNWICK_INTERPRETER_BINARY, {"/C cd"}, {}, folder / "Sub"};
  EXPECT_EQ(runRedirected(setup, "").output, "C:\\\r\n");
}

// Without a table the interpreter sets its drives up as the timer does, and fails as the timer
// does: one line on standard error that names the variable, exit status 1, nothing performed.
TEST_F(Interpreter, WithoutAChannelABadDriveVariableIsAStartUpFailure) {
  const std::string missing = folder / "nope";
  const std::string file = folder / "file";
  writeFileBytes(file, "not a folder");
  const struct {
    Environment variables;
    std::string message;
  } cases[] = {
      {{{"TARNWICK_DRIVE_C", missing}},
       "TARNWICK_DRIVE_C=" + missing + ": No such file or directory"},
      {{{"TARNWICK_DRIVE_D", file}}, "TARNWICK_DRIVE_D=" + file + ": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ProgramSetup setup{TARNWICK_INTERPRETER_BINARY, {"/C echo performed"}, {}, folder.path};
    addEnvironment(setup, c.variables);
    RedirectedResult result = runRedirected(setup, "");
    EXPECT_EQ(result.errors, "tarnwick-command: " + c.message + "\n");
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 1);
  }
}

TEST_F(Interpreter, OtherCommandsRunThroughTheShellInTheCurrentDirectory) {
  state.table.currentDirectory[2] = "Sub";
  // The channel is private: neither its variables nor its pipe reach the command.
  InterpreterRun run =
      runWithTable({"/C echo hi \x82; pwd; env | grep -c '^TARNWICK_DRIVE_[SR]';"
                    " [ -e /dev/fd/3 ] || echo closed; exit 5"});
  std::string sub = std::filesystem::canonical(folder / "Sub").string();
  EXPECT_EQ(run.printed, "hi \u00e9\n" + sub + "\n0\nclosed\n");
  EXPECT_EQ(run.result.status.code, 5);
  ASSERT_TRUE(run.handedBack);
  EXPECT_EQ(run.handedBack->table.currentDirectory[2], "Sub");
}

TEST_F(Interpreter, ShellLinesReachTheShellAndLeaveTheDrivesAsTheyWere) {
  // Scripts on the PATH whose names begin like the interpreter's own commands.
  std::filesystem::create_directories(folder / "bin");
  for (const char* name : {"exit.sh", "cd.sh"}) {
    std::string script = folder / "bin/" + name;
    writeFileBytes(script, std::string("#!/bin/sh\necho ran ") + name + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  const Environment path = {{"PATH", folder / "bin" + ":" + std::getenv("PATH")}};
  const std::string sub = std::filesystem::canonical(folder / "Sub").string();
  struct Case {
    std::string command;
    std::string printed;
  };
  const Case cases[] = {
      {"/C cd Sub && pwd", sub + "\n"},
      {"/C cd Sub; pwd", sub + "\n"},
      {"/C cd `echo Sub` && pwd", sub + "\n"},
      {"/C exit.sh", "ran exit.sh\n"},
      {"/C cd.sh", "ran cd.sh\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpreterRun run = runWithTable({c.command}, "", path);
    EXPECT_EQ(run.printed, c.printed);
    EXPECT_EQ(run.result.errors, "");
    ASSERT_TRUE(run.handedBack);
    EXPECT_EQ(run.handedBack->table.currentDirectory[2], "");
  }
}

TEST_F(Interpreter, InteractiveSessionPromptsWithTheCurrentDirectory) {
  const std::string command = "echo in $(basename \"$PWD\"); [ -e /dev/fd/3 ] || echo closed";
  InterpreterRun run = runWithTable({}, "cd sub\n" + command + "\nd:\nexit\necho never\n");
  EXPECT_EQ(run.printed, "C:\\>cd sub\r\nC:\\SUB>" + command +
                             "\r\nin Sub\nclosed\nC:\\SUB>d:\r\nD:\\>exit\r\n");
  ASSERT_TRUE(run.handedBack);
  EXPECT_EQ(run.handedBack->table.currentDirectory[2], "Sub");
  EXPECT_EQ(run.handedBack->table.currentDrive, 3);

  // The end of the input ends the session as exit does.
  RedirectedResult alone = runAlone({}, folder.path, "cd sub\n");
  EXPECT_EQ(alone.output, "C:\\>cd sub\r\nC:\\SUB>\r\n");
  EXPECT_EQ(alone.status.code, 0);
}
