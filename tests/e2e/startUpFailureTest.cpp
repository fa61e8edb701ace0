// Failures before the timer runs: one line on standard error that names the variable, the path
// and the cause, nothing else on any output, exit status 1, and the terminal as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/startUpFailure.hpp"
#include "support/terminalSettings.hpp"
#include "support/terminfoFolder.hpp"
#include "support/timerRun.hpp"

namespace {

namespace fs = std::filesystem;

// An environment for the timer: variables set and removed (COMSPEC unless told otherwise, so that
// the timer provides its own interpreter), the start directory (drive C: unless told otherwise)
// and the binary; for a failure, what follows "tarnwick: " on standard error.
struct StartEnvironment {
  std::string what;
  Environment set;
  std::string message;
  std::vector<std::string> unset = {"COMSPEC"};
  std::string start;
  std::string binary = TARNWICK_BINARY;
};

StartEnvironment withVariables(const std::string& what, const Environment& set,
                               const std::string& message = {}) {
  StartEnvironment environment;
  environment.what = what;
  environment.set = set;
  environment.message = message;
  return environment;
}

// Folders for every case: drive C: with a schedule, a plain file, a folder on no drive, folders
// for drive Z: that lack a runnable interpreter, and the timer alone in a folder of its own.
struct Scene {
  Scene() : base(fs::canonical(folder.path).string()) {
    for (const char* name :
         {"c", "elsewhere", "emptyZ", "dirZ/tarnwick-command", "plainZ", "bin"}) {
      fs::create_directories(base + "/" + name);
    }
    writeFileBytes(base + "/c/tarnwick.cfg",
                   scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}));
    writeFileBytes(base + "/file", "not a folder");
    writeFileBytes(base + "/plainZ/tarnwick-command", "#!/bin/sh\n");
    fs::permissions(base + "/plainZ/tarnwick-command", fs::perms(0644));
    fs::copy_file(TARNWICK_BINARY, base + "/bin/tarnwick");
  }

  ProgramSetup setupFor(const StartEnvironment& environment) const {
    ProgramSetup setup{"/usr/bin/env",
                       {},
                       {{"TZ", "UTC"}, {"TARNWICK_DRIVE_C", base + "/c"}},
                       environment.start.empty() ? base + "/c" : environment.start};
    for (const std::string& name : environment.unset)
      setup.arguments.insert(setup.arguments.end(), {"-u", name});
    setup.arguments.push_back(environment.binary);
    addEnvironment(setup, environment.set);
    return setup;
  }

  ScratchFolder folder;
  std::string base;
  TerminfoFolder types;
};

const std::string interpreterNote =
    " (the command interpreter Z:\\TARNWICK-COMMAND, as COMSPEC is not set";

// Failures of the drives, of the interpreter and of the settings, which come with or without a
// terminal.
std::vector<StartEnvironment> failuresAnywhere(const Scene& scene) {
  const std::string& base = scene.base;
  std::vector<StartEnvironment> cases = {
      withVariables("drive C: names a missing folder", {{"TARNWICK_DRIVE_C", base + "/nope"}},
                    "TARNWICK_DRIVE_C=" + base + "/nope: No such file or directory"),
      withVariables("drive D: names a file", {{"TARNWICK_DRIVE_D", base + "/file"}},
                    "TARNWICK_DRIVE_D=" + base + "/file: Not a directory"),
      withVariables("drive Z: without the interpreter", {{"TARNWICK_DRIVE_Z", base + "/emptyZ"}},
                    base + "/emptyZ/tarnwick-command: No such file or directory" + interpreterNote +
                        "; TARNWICK_DRIVE_Z=" + base + "/emptyZ)"),
      withVariables("the interpreter is a folder", {{"TARNWICK_DRIVE_Z", base + "/dirZ"}},
                    base + "/dirZ/tarnwick-command: Is a directory" + interpreterNote +
                        "; TARNWICK_DRIVE_Z=" + base + "/dirZ)"),
      withVariables("the interpreter cannot be run", {{"TARNWICK_DRIVE_Z", base + "/plainZ"}},
                    base + "/plainZ/tarnwick-command: Permission denied" + interpreterNote +
                        "; TARNWICK_DRIVE_Z=" + base + "/plainZ)"),
      withVariables("a notification of no known kind", {{"TARNWICK_NOTIFY", "bell"}},
                    "TARNWICK_NOTIFY=bell: not osc9, osc777 or empty"),
      withVariables("a title setting other than 1", {{"TARNWICK_TITLE", "yes"}},
                    "TARNWICK_TITLE=yes: not 1 or empty"),
  };
  StartEnvironment onNoDrive = withVariables(
      "the start directory lies on no drive", {},
      base + "/elsewhere: the start directory lies on no drive (TARNWICK_DRIVE_C=" + base + "/c)");
  onNoDrive.start = base + "/elsewhere";
  cases.push_back(onNoDrive);
  // The timer alone finds its interpreter where an install puts it; not when one is installed.
  std::string installed = std::string(TARNWICK_LIBEXEC_DIR) + "/tarnwick-command";
  if (!fs::exists(installed)) {
    StartEnvironment alone =
        withVariables("the timer without its interpreter", {},
                      installed + ": No such file or directory" + interpreterNote + ")");
    alone.binary = base + "/bin/tarnwick";
    cases.push_back(alone);
  }
  return cases;
}

// Terminal types that cannot show the screen.
std::vector<StartEnvironment> failuresOfTheTerminal(const Scene& scene) {
  std::vector<StartEnvironment> cases = {
      withVariables("TERM is empty", {{"TERM", ""}},
                    "TERM is empty: the screen needs a terminal type"),
      withVariables("a dumb terminal", {{"TERM", "dumb"}},
                    "TERM=dumb: a dumb terminal cannot show the screen"),
  };
  StartEnvironment unset =
      withVariables("TERM is not set", {}, "TERM is not set: the screen needs a terminal type");
  unset.unset.push_back("TERM");
  cases.push_back(unset);
  const struct {
    const char* type;
    const char* cause;
  } described[] = {
      {"tarnwick-hardcopy", "a hardcopy terminal cannot show the screen"},
      {"tarnwick-noclear", "the terminal has no clear, which the screen needs"},
      {"tarnwick-noaddress", "the terminal has no cursor addressing, which the screen needs"},
      {"tarnwick-glass",
       "the terminal has no cursor addressing and no clear, which the screen needs"},
  };
  for (const auto& type : described) {
    cases.push_back(withVariables(type.type, {{"TERMINFO", scene.types.path}, {"TERM", type.type}},
                                  std::string("TERM=") + type.type + ": " + type.cause));
  }
  return cases;
}

// What the timer says of a standard input that it cannot read.
std::string unreadableInputLine(const std::string& cause) {
  return "tarnwick: standard input: " + cause +
         " (to keep the timer running after you log out, start it in tmux or screen)\n";
}

// The timer through /bin/sh, with its standard input redirected as the shell's words say.
ProgramSetup withInput(const Scene& scene, const std::string& redirection) {
  ProgramSetup setup = scene.setupFor(withVariables("", {}));
  setup.arguments.insert(setup.arguments.begin(),
                         {"-c", "exec \"$@\" " + redirection, "sh", setup.binary});
  setup.binary = "/bin/sh";
  return setup;
}

// The master side of a pseudo-terminal whose other side has closed: every read fails with EIO.
// Its descriptor stays open across exec, for a shell to pass on.
struct DeadTerminal {
  DeadTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
      int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (slave >= 0) close(slave);
    }
  }
  ~DeadTerminal() {
    if (master >= 0) close(master);
  }
  DeadTerminal(const DeadTerminal&) = delete;
  DeadTerminal& operator=(const DeadTerminal&) = delete;
  // The shell's words that make it the standard input.
  std::string asInput() const {
    return "0<&" + std::to_string(master) + " " + std::to_string(master) + "<&-";
  }
  int master = -1;
};

}  // namespace

TEST(StartUpFailure, SaysWhatIsWrongOnStandardErrorAndExitsWith1) {
  Scene scene;
  for (const StartEnvironment& environment : failuresAnywhere(scene)) {
    SCOPED_TRACE(environment.what);
    expectStartUpFailure(runRedirected(scene.setupFor(environment), ""),
                         "tarnwick: " + environment.message + "\n");
  }
}

TEST(StartUpFailure, OnATerminalWritesOnlyItsLineAndChangesNoSetting) {
  Scene scene;
  std::vector<StartEnvironment> cases = failuresAnywhere(scene);
  for (const StartEnvironment& environment : failuresOfTheTerminal(scene))
    cases.push_back(environment);
  for (const StartEnvironment& environment : cases) {
    SCOPED_TRACE(environment.what);
    PtyProgram program(scene.setupFor(environment));
    ASSERT_TRUE(program.waitForExit());
    // Standard error is the terminal: its line is all that the terminal got.
    EXPECT_EQ(visibleBytes(program.output()),
              visibleBytes("tarnwick: " + environment.message + "\r\n"));
    EXPECT_TRUE(program.exitStatus().exited);
    EXPECT_EQ(program.exitStatus().code, 1);
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  }
}

// Without a terminal the type is not looked at, and a COMSPEC of the user's own is checked only
// when a command runs: with a schedule and no input, the timer loads it and ends (exit status 0).
TEST(StartUpFailure, WhatIsNotNeededIsNotChecked) {
  Scene scene;
  StartEnvironment noType = withVariables("no terminal, TERM not set", {});
  noType.unset.push_back("TERM");
  StartEnvironment ownComspec =
      withVariables("a COMSPEC of the user's own, drive Z: empty",
                    {{"COMSPEC", "C:\\NOPE.EXE"}, {"TARNWICK_DRIVE_Z", scene.base + "/emptyZ"}});
  ownComspec.unset.clear();
  const StartEnvironment cases[] = {
      noType,
      withVariables("no terminal, a dumb one", {{"TERM", "dumb"}}),
      withVariables("no terminal, a hardcopy one",
                    {{"TERMINFO", scene.types.path}, {"TERM", "tarnwick-hardcopy"}}),
      ownComspec,
  };
  for (const StartEnvironment& environment : cases) {
    SCOPED_TRACE(environment.what);
    RedirectedResult result = runRedirected(scene.setupFor(environment), "");
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 0);
  }
}

// nohup leaves a write-only standard input; a folder opens but cannot be read. Both are refused
// before the timer starts, with a word on tmux and screen; an input at its end is no failure.
TEST(StartUpFailure, AnUnreadableStandardInputIsRefusedAndAnInputAtItsEndIsNot) {
  Scene scene;
  const struct {
    const char* what;
    std::string redirection;
    std::string errors;
    int exitCode;
  } cases[] = {
      {"opened write-only", "0>/dev/null", unreadableInputLine("Bad file descriptor"), 1},
      {"opened read-write", "0<>/dev/null", "", 0},
      {"a folder", "0<" + scene.base + "/elsewhere", unreadableInputLine("Is a directory"), 1},
      {"/dev/null", "0</dev/null", "", 0},
      {"closed", "0<&-", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RedirectedResult result = runRedirected(withInput(scene, c.redirection), "");
    EXPECT_EQ(result.errors, c.errors);
    if (c.exitCode != 0) {
      EXPECT_EQ(visibleExcerpt(result.output), "");
    }
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, c.exitCode);
  }
}

TEST(StartUpFailure, UnderNohupTheTimerEndsAtOnceAndSaysWhyInNohupOut) {
  Scene scene;
  ProgramSetup setup = scene.setupFor(withVariables("", {}));
  setup.arguments.insert(setup.arguments.end() - 1, "nohup");
  PtyProgram program(setup);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 1);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  // The terminal shows only what nohup itself says; the timer's line went where nohup put
  // standard output and error.
  EXPECT_EQ(program.output().find("\033"), std::string::npos) << visibleExcerpt(program.output());
  EXPECT_EQ(readFileBytes(scene.base + "/c/nohup.out"), unreadableInputLine("Bad file descriptor"));
}

// A read that fails once the timer runs ends it as an end does, the terminal given back; then the
// line on standard error, and exit status 1.
TEST(StartUpFailure, AReadErrorOfStandardInputLaterEndsWithItsLineAfterTheTerminalIsBack) {
  Scene scene;
  DeadTerminal input;
  ASSERT_GE(input.master, 0);
  {
    SCOPED_TRACE("no terminal");
    RedirectedResult result = runRedirected(withInput(scene, input.asInput()), "");
    EXPECT_EQ(result.errors, unreadableInputLine("Input/output error"));
    EXPECT_EQ(result.status.code, 1);
  }
  {
    SCOPED_TRACE("output on the terminal");
    PtyProgram program(withInput(scene, input.asInput()));
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 1);
    std::string line = unreadableInputLine("Input/output error");
    line.insert(line.size() - 1, "\r");
    const std::string& output = program.output();
    ASSERT_GE(output.size(), line.size());
    EXPECT_EQ(visibleBytes(output.substr(output.size() - line.size())), visibleBytes(line));
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  }
}
