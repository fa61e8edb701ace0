#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <string>

#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "support/openDescriptors.hpp"
#include "support/raisedError.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "system/drives.hpp"
#include "system/runCommand.hpp"

namespace {

// Drive C: a scratch folder with the folders SUB and OTHER and a file on each level, drive D: a
// second scratch folder, drive Z: the built interpreter's folder; the current directory C:\SUB.
// COMSPEC is set by each test; it and the drives' variables are put back after each.
class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "Sub");
    std::filesystem::create_directories(folder / "OTHER");
    writeFileBytes(folder / "TARNWICK.CFG", "root\r\n");
    writeFileBytes(folder / "Sub/TARNWICK.CFG", "sub\r\n");
    std::optional<DriveTable> mapped = mappedDrives(folder / "Sub");
    ASSERT_TRUE(mapped);
    setDrives(*mapped);
    ignoreInterrupts(false);
  }
  void TearDown() override { setDrives(DriveTable{}); }

  // A foreign interpreter: a script that notes its arguments, its directory, the signals it
  // ignores and the channel variables it got, and ends with an error code of its own.
  void useRecordingInterpreter() {
    writeFileBytes(folder / "REC.SH",
                   "#!/bin/sh\n"
                   "cd \"$(dirname \"$0\")\" && printf '%s|' \"$#\" \"$@\" > ran.txt\n"
                   "echo \"$OLDPWD\" > cwd.txt\n"
                   "grep SigIgn /proc/$$/status > ignored.txt\n"
                   "[ -n \"$TARNWICK_DRIVE_STATE\" ] && [ -n \"$TARNWICK_DRIVE_RETURN\" ] &&"
                   " echo yes > channel.txt\n"
                   "eval \"echo TDRV1 junk >&$TARNWICK_DRIVE_RETURN\"\n"
                   "exit 3\n");
    chmod((folder / "REC.SH").c_str(), 0755);
    comspecVariable.set("C:\\REC.SH");
  }

  void useOwnInterpreter() { comspecVariable.set("Z:\\TARNWICK-COMMAND"); }

  // A signal handled again after the command: SIGINT is not left ignored.
  static bool interruptsHandled() {
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    return current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL;
  }

  ScratchFolder folder;
  ScratchFolder secondDrive;
  ScopedVariable comspecVariable{"COMSPEC"};
  ScopedVariable driveC{"TARNWICK_DRIVE_C", folder.path};
  ScopedVariable driveD{"TARNWICK_DRIVE_D", secondDrive.path};
  ScopedVariable driveZ{"TARNWICK_DRIVE_Z",
                        std::filesystem::path(TARNWICK_INTERPRETER_BINARY).parent_path().string()};
};

}  // namespace

TEST_F(RunCommand, AnInterpreterThatCannotStartGives5AfterTheTakeBack) {
  writeFileBytes(folder / "PLAIN.TXT", "not a program\n");
  for (const char* comspec :
       {"C:\\MISSING.EXE", "C:\\NODIR\\X.EXE", "Q:\\X.EXE", "C:\\OTHER", "C:\\PLAIN.TXT", ""}) {
    SCOPED_TRACE(comspec);
    comspecVariable.set(comspec);
    EXPECT_EQ(errorRaisedBy([] { runCommand("echo hi"); }), 5);
    EXPECT_TRUE(interruptsHandled());
  }
}

TEST_F(RunCommand, TheInterpreterGetsTheTailInTheCurrentDirectoryWithDefaultSignals) {
  useRecordingInterpreter();
  // Ignored here, as in the timer; the interpreter must not inherit that.
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    Text command;
    std::string recorded;
  };
  const Case cases[] = {
      {"", "0|"},
      {" echo  hi ", "1|/C  echo  hi |"},
      {Text(124, 'x'), "1|/C " + std::string(124, 'x') + "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    std::filesystem::remove(folder / "ran.txt");
    EXPECT_EQ(errorRaisedBy([&] { runCommand(c.command); }), 0);  // its exit code 3 is ignored
    EXPECT_EQ(readFileBytes(folder / "ran.txt"), c.recorded);
  }
  EXPECT_EQ(readFileBytes(folder / "cwd.txt"), (folder / "Sub") + "\n");
  // No signal of 1..31 ignored (the C library's own two above them are its business, as in
  // system(3)).
  std::string ignored = readFileBytes(folder / "ignored.txt");
  ASSERT_EQ(ignored.substr(0, 8), "SigIgn:\t");
  EXPECT_EQ(std::stoull(ignored.substr(8), nullptr, 16) & 0x7FFFFFFFull, 0u) << ignored;
  EXPECT_EQ(readFileBytes(folder / "channel.txt"), "yes\n");
  // What it wrote back is no drive table: nothing changed.
  EXPECT_EQ(drives().currentDirectory[2], "Sub");
  EXPECT_TRUE(interruptsHandled());
}

TEST_F(RunCommand, ACommandOver124CharactersGives5WithNothingRun) {
  useRecordingInterpreter();
  EXPECT_EQ(errorRaisedBy([] { runCommand(Text(125, 'x')); }), 5);
  EXPECT_FALSE(std::filesystem::exists(folder / "ran.txt"));
}

TEST_F(RunCommand, DirectoryChangesOfTheInterpreterStayInForce) {
  useOwnInterpreter();
  EXPECT_EQ(errorRaisedBy([] { runCommand("cd\\"); }), 0);
  EXPECT_EQ(drives().currentDirectory[2], "");
  EXPECT_EQ(hostFileName("tarnwick.cfg"), folder / "TARNWICK.CFG");

  EXPECT_EQ(errorRaisedBy([] { runCommand("cd sub"); }), 0);
  EXPECT_EQ(hostFileName("tarnwick.cfg"), folder / "Sub/TARNWICK.CFG");

  // Another drive's directory changes, the current drive stays; a bare "D:" changes it.
  std::filesystem::create_directories(secondDrive / "WORK");
  EXPECT_EQ(errorRaisedBy([] { runCommand("cd d:\\work"); }), 0);
  EXPECT_EQ(drives().currentDrive, 2);
  EXPECT_EQ(errorRaisedBy([] { runCommand("D:"); }), 0);
  EXPECT_EQ(drives().currentDrive, 3);
  EXPECT_EQ(currentHostDirectory(), secondDrive / "WORK");
}

TEST_F(RunCommand, HostCommandsRunInTheCurrentDirectory) {
  useOwnInterpreter();
  EXPECT_EQ(errorRaisedBy([] { runCommand("pwd > here.txt; exit 4"); }), 0);
  EXPECT_EQ(readFileBytes(folder / "Sub/here.txt"), (folder / "Sub") + "\n");
  EXPECT_EQ(drives().currentDirectory[2], "Sub");
}

// Ctrl+C and Ctrl+\ reach the whole foreground group: while a command runs they are the
// interpreter's alone, and the timer neither breaks nor ends for them.
TEST_F(RunCommand, InterruptsWhileTheCommandRunsAreLeftToTheInterpreter) {
  writeFileBytes(folder / "KEYS.SH", "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\nexit 0\n");
  chmod((folder / "KEYS.SH").c_str(), 0755);
  comspecVariable.set("C:\\KEYS.SH");
  takeBreakSignal();
  EXPECT_EQ(errorRaisedBy([] { runCommand(""); }), 0);
  EXPECT_FALSE(takeBreakSignal());
  EXPECT_FALSE(endRequested());
  EXPECT_TRUE(interruptsHandled());
}

// The timer runs a command every day: each run gives back every descriptor it opened.
TEST_F(RunCommand, ARunLeavesNoDescriptorOpen) {
  useOwnInterpreter();
  EXPECT_EQ(errorRaisedBy([] { runCommand("cd\\"); }), 0);
  auto before = openDescriptorCount();
  for (const char* command : {"cd sub", "exit 2", ""}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(errorRaisedBy([&] { runCommand(command); }), 0);
    EXPECT_EQ(openDescriptorCount(), before);
  }
}
