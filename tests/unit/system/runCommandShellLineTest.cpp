// A line for the shell, run with the project's own interpreter as COMSPEC, is started by the
// timer as that shell itself; everything else, and every other interpreter, goes through the
// interpreter. Either way the command's output, its status, the drive table and the directory
// afterwards are the same. Which programs started is read from the loader's log (LD_DEBUG), which
// names every dynamically linked program that it loads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/capturedOutput.hpp"
#include "support/drivesFixture.hpp"
#include "support/raisedError.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "system/drives.hpp"
#include "system/runCommand.hpp"

namespace {

namespace fs = std::filesystem;

// What a run of a command line left: what reached standard output and standard error, in order;
// the command's status; the drive table and the current host directory afterwards; the error
// raised; and whether the interpreter program was started.
struct Outcome {
  std::string output;
  int waitStatus = 0;
  DriveTable table;
  std::string directory;
  int error = 0;
  bool interpreterStarted = false;
};

// Standard error goes where standard output goes (so that their order stays), and standard input
// is at its end, while this lives.
struct JoinedStreams {
  int savedInput = dup(STDIN_FILENO);
  int savedError = dup(STDERR_FILENO);
  JoinedStreams() {
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, STDIN_FILENO);
    close(null);
    dup2(STDOUT_FILENO, STDERR_FILENO);
  }
  ~JoinedStreams() {
    dup2(savedError, STDERR_FILENO);
    dup2(savedInput, STDIN_FILENO);
    close(savedError);
    close(savedInput);
  }
  JoinedStreams(const JoinedStreams&) = delete;
  JoinedStreams& operator=(const JoinedStreams&) = delete;
};

// Drive C: a scratch folder with the folders SUB and OTHER, current directory C:\SUB; drive D: a
// second one, which holds a copy of the interpreter (D:\TC.EXE); drive Z: a third, with the
// project's interpreter, found there as the program's start finds it.
class ShellLine : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "Sub");
    fs::create_directories(folder / "OTHER");
    fs::copy_file(TARNWICK_INTERPRETER_BINARY, interpreters / "tarnwick-command");
    fs::copy_file(TARNWICK_INTERPRETER_BINARY, secondDrive / "TC.EXE");
    std::optional<DriveTable> mapped = mappedDrives(folder / "Sub");
    ASSERT_TRUE(mapped);
    start = *mapped;
    setDrives(start);
    provideComspec();
  }
  void TearDown() override { setDrives(DriveTable{}); }

  // Runs the command with COMSPEC as given, from the drive table at the start.
  Outcome run(const Text& command, const std::string& comspec) {
    comspecVariable.set(comspec);
    setDrives(start);
    for (const auto& entry : fs::directory_iterator(loaderLog.path)) fs::remove(entry.path());
    Outcome outcome;
    {
      CapturedOutput captured;
      {
        JoinedStreams joined;
        CommandNotes notes{{}, [&](const CommandEnd& end) { outcome.waitStatus = end.waitStatus; }};
        outcome.error = errorRaisedBy([&] { runCommand(command, notes); });
      }
      outcome.output = captured.text();
    }
    outcome.table = drives();
    outcome.directory = currentHostDirectory();
    // Every program that the loader loaded, by its path: one in the interpreters' folders is
    // an interpreter.
    for (const auto& entry : fs::directory_iterator(loaderLog.path)) {
      std::string log = readFileBytes(entry.path());
      for (const std::string& place : {interpreters.path, secondDrive.path}) {
        if (log.find("needed by " + fs::canonical(place).string() + "/") != std::string::npos)
          outcome.interpreterStarted = true;
      }
    }
    return outcome;
  }

  // How a run would start the command with COMSPEC as given, read without running it.
  CommandStart startOf(const Text& command, const std::string& comspec) {
    comspecVariable.set(comspec);
    setDrives(start);
    return commandStartOf(command);
  }

  static void expectSameTable(const DriveTable& one, const DriveTable& other) {
    EXPECT_EQ(one.hostRoot, other.hostRoot);
    EXPECT_EQ(one.currentDirectory, other.currentDirectory);
    EXPECT_EQ(one.currentDrive, other.currentDrive);
  }

  static void expectSameOutcome(const Outcome& own, const Outcome& copy) {
    EXPECT_EQ(own.output, copy.output);
    EXPECT_EQ(own.waitStatus, copy.waitStatus);
    expectSameTable(own.table, copy.table);
    EXPECT_EQ(own.directory, copy.directory);
    EXPECT_EQ(own.error, copy.error);
  }

  ScratchFolder folder;
  ScratchFolder secondDrive;
  ScratchFolder interpreters;
  ScratchFolder loaderLog;
  DriveTable start;
  ScopedVariable comspecVariable{"COMSPEC"};
  ScopedVariable driveC{"TARNWICK_DRIVE_C", folder.path};
  ScopedVariable driveD{"TARNWICK_DRIVE_D", secondDrive.path};
  ScopedVariable driveZ{"TARNWICK_DRIVE_Z", interpreters.path};
  ScopedVariable loaderDebug{"LD_DEBUG", "files"};
  ScopedVariable loaderOutput{"LD_DEBUG_OUTPUT", loaderLog / "loader"};
};

constexpr const char* ownComspec = "Z:\\TARNWICK-COMMAND";
constexpr const char* copyComspec = "D:\\TC.EXE";

int exited(int code) { return W_EXITCODE(code, 0); }

}  // namespace

TEST_F(ShellLine, EveryLineEndsAlikeThroughTheOwnInterpreterAndThroughACopy) {
  struct Case {
    Text command;
    int waitStatus;
    bool forTheShell;
  };
  const Case cases[] = {
      {"echo one && echo two; echo three | tr e E", exited(0), true},
      {"echo 'single  quoted' \"double  quoted\" >&2", exited(0), true},
      {"echo \x84\x94\x81 caf\x82", exited(0), true},  // code page 437: the shell gets UTF-8
      {"pwd; exit 3", exited(3), true},
      {"kill -TERM $$", SIGTERM, true},
      {"cd .. && pwd", exited(0), true},  // an operator: the shell's cd, not the drives'
      {"  echo  blanks  ", exited(0), true},
      {"echo " + Text(118, 'x') + "y", exited(0), true},  // 124 characters
      {"cd ..\\other", exited(0), false},
      {"cd\\", exited(0), false},
      {"CHDIR", exited(0), false},
      {"cd nowhere", exited(1), false},
      {"D:", exited(0), false},
      {"q:", exited(1), false},
      {"exit", exited(0), false},
      {"", exited(0), false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE("command: " + row.command);
    Outcome copy = run(row.command, copyComspec);
    Outcome own = run(row.command, ownComspec);
    expectSameOutcome(own, copy);
    EXPECT_EQ(own.waitStatus, row.waitStatus);
    EXPECT_TRUE(copy.interpreterStarted);
    EXPECT_EQ(own.interpreterStarted, !row.forTheShell) << own.output;
    // Read ahead, the start is the one that the run made.
    EXPECT_EQ(startOf(row.command, ownComspec).straightToShell, row.forTheShell);
    EXPECT_FALSE(startOf(row.command, copyComspec).straightToShell);
  }
}

// Read ahead without a run: why the file that COMSPEC names could not start, in the order in
// which the run would find it out.
TEST_F(ShellLine, ALookAheadNamesWhyTheInterpreterFileCannotStart) {
  auto write = [&](const std::string& name, const std::string& bytes, mode_t mode) {
    writeFileBytes(folder / name, bytes);
    chmod((folder / name).c_str(), mode);
  };
  write("TEXT.EXE", "echo not a program\n", 0755);
  write("SCRIPT.EXE", "#!/bin/sh\necho a script\n", 0755);
  write("PLAIN.EXE", "#!/bin/sh\n", 0644);
  write("SHARED.EXE", "#!/bin/sh\n", 0757);
  fs::create_directories(folder / "FOLDER.EXE");
  struct Case {
    const char* comspec;
    int failure;
    FileTrust trust;
  };
  const Case cases[] = {
      {"C:\\SCRIPT.EXE", 0, FileTrust::trusted},
      {copyComspec, 0, FileTrust::trusted},
      {"C:\\NONE.EXE", ENOENT, FileTrust::trusted},
      {"Q:\\NONE.EXE", ENOENT, FileTrust::trusted},  // an unmapped drive
      {"C:\\TEXT.EXE", ENOEXEC, FileTrust::trusted},
      {"C:\\PLAIN.EXE", EACCES, FileTrust::trusted},
      {"C:\\SHARED.EXE", EACCES, FileTrust::writableByOthers},
      {"C:\\FOLDER.EXE", EISDIR, FileTrust::trusted},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.comspec);
    CommandStart found = startOf("echo hi", row.comspec);
    EXPECT_EQ(found.interpreter, row.comspec);
    EXPECT_EQ(found.failure, row.failure) << std::strerror(found.failure);
    EXPECT_EQ(found.trust, row.trust);
    EXPECT_FALSE(found.straightToShell);
  }
  // The run fails where the look ahead saw a failure: error 5.
  EXPECT_EQ(run("echo hi", "C:\\TEXT.EXE").error, 5);
  EXPECT_EQ(run("echo hi", "C:\\SCRIPT.EXE").output, "a script\n");
}

TEST_F(ShellLine, ACurrentDirectoryThatIsGoneIsTheInterpretersInvalidDirectory) {
  fs::create_directories(folder / "Sub/GONE");
  start.currentDirectory[2] = "Sub/GONE";
  fs::remove(folder / "Sub/GONE");
  Outcome copy = run("echo never", copyComspec);
  Outcome own = run("echo never", ownComspec);
  expectSameOutcome(own, copy);
  EXPECT_EQ(own.output, "Invalid directory\r\n");
  EXPECT_EQ(own.waitStatus, exited(1));
  EXPECT_FALSE(own.interpreterStarted);
}

// Another file is another interpreter, even a copy of the same bytes in the same place: a file
// replaced, written over or changed since the start goes through the interpreter.
TEST_F(ShellLine, OnlyTheFileFoundAtStartIsTheOwnInterpreter) {
  std::string own = interpreters / "tarnwick-command";
  std::string linked = interpreters / "LINKED";
  ASSERT_EQ(link(own.c_str(), linked.c_str()), 0);
  provideComspec();  // a new link changes the file's change time: the start finds it so
  EXPECT_FALSE(run("echo same file", "Z:\\LINKED").interpreterStarted) << "a link to the file";
  fs::remove(linked);

  struct Change {
    const char* what;
    void (*change)(const std::string& path);
  };
  const Change changes[] = {
      {"replaced by a copy",
       [](const std::string& path) {
         fs::copy_file(path, path + ".new");
         fs::rename(path + ".new", path);
       }},
      {"its mode changed and changed back",
       [](const std::string& path) {
         chmod(path.c_str(), 0700);
         chmod(path.c_str(), 0755);
       }},
  };
  for (const Change& row : changes) {
    SCOPED_TRACE(row.what);
    provideComspec();
    row.change(own);
    Outcome outcome = run("echo changed", ownComspec);
    EXPECT_EQ(outcome.output, "changed\n");
    EXPECT_TRUE(outcome.interpreterStarted);
  }
}

// An own interpreter that would not start gives error 5 on the shell's way too, and runs nothing.
TEST_F(ShellLine, AnInterpreterFileThatCannotStartGives5WithNothingRun) {
  {
    SCOPED_TRACE("its folder writable by all, without the sticky bit");
    chmod(interpreters.path.c_str(), 0777);
    Outcome outcome = run("echo never", ownComspec);
    EXPECT_EQ(outcome.error, 5);
    EXPECT_EQ(outcome.output, "");
    chmod(interpreters.path.c_str(), 0700);
  }
  {
    SCOPED_TRACE("removed");
    fs::remove(interpreters / "tarnwick-command");
    Outcome outcome = run("echo never", ownComspec);
    EXPECT_EQ(outcome.error, 5);
    EXPECT_EQ(outcome.output, "");
  }
}

// The kernel's mount flags are no part of a file's change time: the interpreter found at start is
// still the same file once its file system is mounted noexec, and exec would refuse it.
TEST_F(ShellLine, AnOwnInterpreterOnANoexecMountGives5) {
  std::string mounted = interpreters / "mounted";
  fs::create_directories(mounted);
  int code = inChildWithTmpfs(mounted, "size=8m,mode=0755", [&] {
    fs::copy_file(TARNWICK_INTERPRETER_BINARY, mounted + "/tarnwick-command");
    driveZ.set(mounted);
    start = *mappedDrives(folder / "Sub");
    setDrives(start);
    provideComspec();
    if (mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_NOEXEC, "size=8m,mode=0755") != 0)
      return childSetupFailed;
    Outcome outcome = run("echo never", ownComspec);
    return outcome.output.empty() ? outcome.error : 1;
  });
  if (code == childCannotMount) GTEST_SKIP() << "no private tmpfs here";
  EXPECT_EQ(code, 5);
}

// A shell that cannot be started: /bin/sh hidden, in a mount namespace of a child of the test's
// own, by /dev/null mounted over it.
TEST_F(ShellLine, AShellThatCannotStartIsTheInterpretersCannotRun) {
  int code = inChild([&] {
    if (unshare(CLONE_NEWNS) != 0) return childCannotMount;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return childCannotMount;
    if (mount("/dev/null", "/bin/sh", nullptr, MS_BIND, nullptr) != 0) return childCannotMount;
    Outcome copy = run("echo never", copyComspec);
    Outcome own = run("echo never", ownComspec);
    bool same = own.output == copy.output && own.waitStatus == copy.waitStatus;
    bool refused = own.output == "Cannot run /bin/sh: Permission denied\r\n" &&
                   own.waitStatus == exited(127) && own.error == 0 && !own.interpreterStarted;
    return same && refused ? 0 : 1;
  });
  if (code == childCannotMount) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(code, 0);
}

// An interpreter file that would start with privileges is started as it is (and refuses there, as
// it refuses every set-ID start), never bypassed.
TEST_F(ShellLine, ASetIdOrCapableOwnInterpreterIsStartedItself) {
  std::string own = interpreters / "tarnwick-command";
  {
    SCOPED_TRACE("set-user-ID");
    chmod(own.c_str(), 04755);
    provideComspec();
    EXPECT_TRUE(run("echo set-id", ownComspec).interpreterStarted);
    EXPECT_FALSE(startOf("echo set-id", ownComspec).straightToShell);
    chmod(own.c_str(), 0755);
  }
  {
    SCOPED_TRACE("a file capability");
    // VFS_CAP_REVISION_2 with the effective flag, CAP_NET_BIND_SERVICE (10) permitted.
    const unsigned int capability[5] = {0x02000001, 1u << 10, 0, 0, 0};
    if (setxattr(own.c_str(), "security.capability", capability, sizeof capability, 0) != 0)
      GTEST_SKIP() << "cannot set a file capability here";
    provideComspec();
    EXPECT_TRUE(run("echo capable", ownComspec).interpreterStarted);
  }
}
