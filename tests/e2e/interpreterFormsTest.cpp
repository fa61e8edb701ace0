// The command interpreter's command line, its interactive session and its failures, with
// redirected standard streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "support/interpreterRun.hpp"
#include "support/processWatch.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/spawnProcess.hpp"
#include "system/driveHandOver.hpp"

namespace {

constexpr const char* token = "0123456789abcdef";
constexpr const char* usage = "Usage: tarnwick-command [/C command]\r\n";

// Drive C: a scratch folder with Sub, Sub/Deeper and two folders whose names hold letters above
// code 127 (Ç is code 128, the first of them); drive A: a folder with WORK; drive Z: one with
// TOOLS.
class InterpreterForms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Sub/Deeper", "Ärger", "Çedille"}) {
      std::filesystem::create_directories(driveC / name);
    }
    std::filesystem::create_directories(driveA / "WORK");
    std::filesystem::create_directories(driveZ / "TOOLS");
    state.table.hostRoot[0] = std::filesystem::canonical(driveA.path);
    state.table.hostRoot[2] = std::filesystem::canonical(driveC.path);
    state.table.hostRoot[25] = std::filesystem::canonical(driveZ.path);
    state.token = token;
  }

  // The interpreter as a user starts it, in drive C:'s folder, which is then its current
  // directory.
  ProgramSetup alone(const std::vector<std::string>& arguments) const {
    return {
        TARNWICK_INTERPRETER_BINARY, arguments, {{"TARNWICK_DRIVE_C", driveC.path}}, driveC.path};
  }

  // The interpreter with the table handed in on the private channel, TARNWICK_DRIVE_RETURN set to
  // `returnVariable` and descriptor 3 open on `returnTarget` (the pipe that the test reads, unless
  // told otherwise); standard output goes to a file.
  InterpreterRun withTable(const std::vector<std::string>& arguments, const std::string& input = "",
                           const std::string& returnVariable = "3",
                           const std::string& returnTarget = "&1") {
    return runInterpreterWithTable(state, arguments, input,
                                   {driveC.path, returnVariable, returnTarget});
  }

  ScratchFolder driveC;
  ScratchFolder driveA;
  ScratchFolder driveZ;
  DriveState state;
};

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(InterpreterForms, TheArgumentIsSlashCAndTheCommandLine) {
  state.table.currentDirectory[2] = "Sub";
  struct Case {
    std::vector<std::string> arguments;
    std::string printed;
  };
  const Case cases[] = {
      {{"/C cd"}, "C:\\SUB\r\n"},
      {{"/c cd"}, "C:\\SUB\r\n"},
      {{"/Ccd"}, "C:\\SUB\r\n"},
      {{"/C  cd  "}, "C:\\SUB\r\n"},  // one blank belongs to the switch, the others to the line
      {{"/C"}, ""},
      {{"/C   "}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    InterpreterRun run = withTable(c.arguments);
    EXPECT_EQ(run.printed, c.printed);
    EXPECT_EQ(run.result.errors, "");
    EXPECT_EQ(run.result.status.code, 0);
    ASSERT_TRUE(run.handedBack) << visibleBytes(run.result.output);
    EXPECT_EQ(run.handedBack->table.currentDirectory, state.table.currentDirectory);
  }
}

TEST_F(InterpreterForms, AnyOtherArgumentIsAUsageErrorThatChangesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"cd"}, {"/X cd"}, {"/"}, {""}, {"-c", "cd"}, {"/C", "cd"}, {"/C cd", "/C cd"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    InterpreterRun run = withTable(arguments);
    EXPECT_EQ(run.result.errors, usage);
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(run.result.status.code, 1);
    EXPECT_EQ(run.result.output, "") << "no table handed back";
  }
}

TEST_F(InterpreterForms, DriveCommandsReachTheFirstAndTheLastDrive) {
  struct Case {
    std::string command;
    std::string printed;
    int currentDrive;
    std::string directoryOfA;
    std::string directoryOfZ;
  };
  const Case cases[] = {
      {"/C a:", "", 0, "", ""},
      {"/C A:", "", 0, "", ""},
      {"/C z:", "", 25, "", ""},
      {"/C Z:", "", 25, "", ""},
      {"/C cd z:", "Z:\\\r\n", 2, "", ""},
      {"/C cd a:\\work", "", 2, "WORK", ""},
      {"/C cd Z:TOOLS", "", 2, "", "TOOLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpreterRun run = withTable({c.command});
    EXPECT_EQ(run.printed, c.printed);
    EXPECT_EQ(run.result.errors, "");
    EXPECT_EQ(run.result.status.code, 0);
    ASSERT_TRUE(run.handedBack) << visibleBytes(run.result.output);
    EXPECT_EQ(run.handedBack->table.currentDrive, c.currentDrive);
    EXPECT_EQ(run.handedBack->table.currentDirectory[0], c.directoryOfA);
    EXPECT_EQ(run.handedBack->table.currentDirectory[25], c.directoryOfZ);
  }
}

TEST_F(InterpreterForms, ADriveIsALetterAndAColon) {
  for (const char* command : {"/C 1:", "/C @:", "/C [:", "/C `:", "/C {:"}) {
    SCOPED_TRACE(command);
    // The shell has it, and finds no such command (or, for the back quote, no end of it).
    InterpreterRun run = withTable({command});
    EXPECT_EQ(run.result.errors.rfind("sh: ", 0), 0u) << run.result.errors;
    EXPECT_GT(run.result.status.code, 1);
  }
}

TEST_F(InterpreterForms, TheExitCodeTellsWhetherADriveCommandSucceeded) {
  struct Case {
    std::string command;
    int exitCode;
  };
  const Case cases[] = {
      {"/C cd sub", 0},
      {"/C cd", 0},
      {"/C d:", 1},
      {"/C cd d:", 1},
      {"/C a:", 0},
      {"/C cd none", 1},
      {"/C cd \\sub\\deeper", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(withTable({c.command}).result.status.code, c.exitCode);
  }
  // The session ends with 0 whatever its commands did.
  EXPECT_EQ(withTable({}, "cd none\nexit\n").result.status.code, 0);
  EXPECT_EQ(withTable({}, "d:\n").result.status.code, 0);
}

TEST_F(InterpreterForms, BlankLinesAndTrailingBlanksAreNoPartOfACommand) {
  RedirectedResult result =
      runRedirected(alone({}), "\n   \ncd sub  \t\n\t\ncd  \ncd deeper \nexit\n");
  EXPECT_EQ(result.output,
            "C:\\>\r\nC:\\>   \r\nC:\\>cd sub  \t\r\nC:\\SUB>\t\r\nC:\\SUB>cd  \r\nC:\\SUB\r\n"
            "C:\\SUB>cd deeper \r\nC:\\SUB\\DEEPER>exit\r\n");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.status.code, 0);
}

TEST_F(InterpreterForms, TypedLinesAreTheTerminalsCharacters) {
  // Names are typed in UTF-8 and matched without regard to case; a line that the PC's characters
  // cannot hold goes to the shell as it was typed.
  RedirectedResult result =
      runRedirected(alone({}), "cd ärger\ncd \\Çedille\ncd ..\\ÄRGER\necho €uro ärger\nexit\n");
  EXPECT_EQ(result.output,
            "C:\\>cd ärger\r\nC:\\ÄRGER>cd \\Çedille\r\nC:\\ÇEDILLE>cd ..\\ÄRGER\r\n"
            "C:\\ÄRGER>echo €uro ärger\r\n€uro ärger\nC:\\ÄRGER>exit\r\n");
  EXPECT_EQ(result.errors, "");
}

TEST_F(InterpreterForms, CtrlCAtThePromptDropsTheTypedLine) {
  struct Case {
    const char* title;
    std::string after;  // typed after Ctrl+C, before the end of the input
    std::string output;
  };
  const Case cases[] = {
      {"then a line", "echo whole\n", "C:\\>\r\nC:\\>echo whole\r\nwhole\nC:\\>\r\n"},
      {"then the end of the input", "", "C:\\>\r\nC:\\>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RedirectedProgram program(alone({}), "echo partial", true);
    ASSERT_TRUE(
        program.waitForOutput([&](const std::string&) { return blockedInPoll(program.pid()); },
                              "the interpreter waiting for the rest of the line"));
    kill(program.pid(), SIGINT);
    ASSERT_TRUE(program.waitForOutput(
        [](const std::string& out) { return out == "C:\\>\r\nC:\\>"; }, "a fresh prompt"));
    program.send(c.after);
    program.closeInput();
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.output(), c.output);
    EXPECT_EQ(program.exitStatus().code, 0);
  }
}

// The interpreter's output goes to a pipe that the test has filled, so that the interpreter sits
// in a write of what it shows after a line, in the instant before it waits for the next line: a
// Ctrl+C then gives a fresh prompt at once, not after the next Enter.
TEST_F(InterpreterForms, CtrlCJustBeforeTheWaitForALineGivesAFreshPromptAtOnce) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  fcntl(output[0], F_SETPIPE_SZ, 4096);
  struct Held {
    ~Held() {
      endChild(pid, ended);
      for (int fd : fds) close(fd);
    }
    pid_t pid = -1;
    bool ended = false;
    std::vector<int> fds;
  } held;
  held.fds = {input[1], output[0], output[1]};
  held.pid = spawnProgram(alone({}), {input[0], output[1], output[1], -1});
  close(input[0]);
  std::string shown;
  // Reads what the interpreter shows until the predicate holds; once it has been sent the Ctrl+C,
  // gives up when the interpreter sits in a read of its input, where the Ctrl+C cannot reach it.
  bool interrupted = false;
  auto readUntil = [&](const std::function<bool()>& predicate, const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + generousDeadline;
    while (!predicate()) {
      if (std::chrono::steady_clock::now() > deadline ||
          (interrupted && blockedIn(held.pid, SYS_read)))
        return ::testing::AssertionFailure() << what << " did not come: " << visibleExcerpt(shown);
      pollfd ready{output[0], POLLIN, 0};
      if (poll(&ready, 1, 10) > 0) {
        char buffer[8192];
        ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(readUntil([&] { return shown == "C:\\>"; }, "the first prompt"));
  // Room for the line end behind the empty line, none for the prompt after it.
  std::string filler(static_cast<std::size_t>(fcntl(output[1], F_GETPIPE_SZ)) - 2, '.');
  ASSERT_EQ(writeAll(output[1], filler), 0);
  ASSERT_EQ(writeAll(input[1], "\n"), 0);
  auto deadline = std::chrono::steady_clock::now() + generousDeadline;
  while (!blockedIn(held.pid, SYS_write)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the interpreter held in its write";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(held.pid, SIGINT);
  interrupted = true;
  const std::string expected = "C:\\>" + filler + "\r\nC:\\>\r\nC:\\>";
  ASSERT_TRUE(
      readUntil([&] { return shown == expected && blockedInPoll(held.pid); }, "a fresh prompt"));
  ASSERT_EQ(writeAll(input[1], "exit\n"), 0);
  std::optional<ExitStatus> status;
  while (!(status = statusIfEnded(held.pid))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the end";
    readUntil([] { return true; }, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  held.ended = true;
  EXPECT_EQ(status->code, 0);
}

TEST_F(InterpreterForms, CtrlCWhileACommandRunsEndsTheCommandOnly) {
  RedirectedProgram program(alone({}), "sleep 1000; echo not reached\n", true);
  ASSERT_TRUE(program.waitForOutput(
      [&](const std::string&) {
        for (pid_t process : processTree(program.pid())) {
          if (readFileBytes("/proc/" + std::to_string(process) + "/comm") == "sleep\n") return true;
        }
        return false;
      },
      "the command running"));
  kill(-program.pid(), SIGINT);  // the terminal sends it to the whole foreground group
  ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return holds(out, "\r\nC:\\>"); },
                                    "the prompt after the command"));
  program.send("exit\n");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.output(), "C:\\>sleep 1000; echo not reached\r\nC:\\>exit\r\n");
  EXPECT_EQ(program.exitStatus().code, 0);
}

TEST_F(InterpreterForms, AShellThatCannotStartIsReported) {
  // Each code above 127 becomes two or three bytes for the shell: a command line that the
  // interpreter is given whole is too long for the shell's argument.
  std::string longLine = "echo " + std::string(50000, '\xC4');
  InterpreterRun run = withTable({"/C " + longLine});
  EXPECT_EQ(run.result.errors, "Cannot run /bin/sh: Argument list too long\r\n");
  EXPECT_EQ(run.result.status.code, 127);
  ASSERT_TRUE(run.handedBack) << "the table goes back before the shell is started";

  // In the session the message is followed by the next prompt.
  std::string typed(140000, 'x');
  RedirectedResult session = runRedirected(alone({}), typed + "\necho after\n");
  EXPECT_EQ(session.errors, "Cannot run /bin/sh: Argument list too long\r\n");
  EXPECT_TRUE(holds(session.output, typed + "\r\nC:\\>echo after\r\nafter\n"));
  EXPECT_EQ(session.status.code, 0);
}

TEST_F(InterpreterForms, ACurrentDirectoryThatIsGoneRunsNoCommand) {
  state.table.currentDirectory[2] = "Gone";
  InterpreterRun run = withTable({"/C echo ran"});
  EXPECT_EQ(run.result.errors, "Invalid directory\r\n");
  EXPECT_EQ(run.printed, "");
  EXPECT_EQ(run.result.status.code, 1);
  ASSERT_TRUE(run.handedBack);
  EXPECT_EQ(run.handedBack->table.currentDirectory[2], "Gone");
}

TEST_F(InterpreterForms, AReturnChannelThatIsNoPipeDescriptorIsLeftAlone) {
  state.table.currentDirectory[2] = "Sub";
  struct Case {
    std::string variable;
    std::string target;
  };
  const Case cases[] = {
      {"3x", "&1"},
      {"x", "&1"},
      {"", "&1"},
      {"-1", "&1"},
      {" 3", "&1"},
      {"99", "&1"},
      {"3", "\"$OUT.return\""},  // a plain file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TARNWICK_DRIVE_RETURN=" + c.variable + " on " + c.target);
    InterpreterRun run = withTable({"/C cd"}, "", c.variable, c.target);
    EXPECT_EQ(run.printed, "C:\\\r\n")
        << "the drives start as the interpreter's own, not as handed in";
    EXPECT_EQ(run.result.output, "");
    EXPECT_EQ(readFileBytes(driveC / "out.txt.return"), "");
    EXPECT_EQ(run.result.status.code, 0);
  }
  // The same table on a pipe is taken.
  EXPECT_EQ(withTable({"/C cd"}).printed, "C:\\SUB\r\n");
}
