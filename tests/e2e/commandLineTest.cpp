// The timer's command line: the options it answers without starting, and the usage errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/startUpFailure.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string versionLine = std::string("tarnwick ") + TARNWICK_VERSION + "\n";
const std::string tryHelp = "Try 'tarnwick --help' for more information.\n";

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The timer with these arguments, in a folder without a schedule: a timer that started after all
// would show the dialog on standard output, and a dialog without input ends with exit code 1.
RedirectedResult runWithArguments(const std::vector<std::string>& arguments) {
  ScratchFolder folder;
  ProgramSetup setup = timerInFolder(folder);
  setup.arguments = arguments;
  return runRedirected(setup, "");
}

// The same with standard output opened on `target`, a file that refuses every write.
RedirectedResult runWithOutputOn(const std::string& target, const std::string& option) {
  ScratchFolder folder;
  ProgramSetup setup = timerInFolder(folder);
  setup.arguments = {"-c", "exec \"$0\" \"$@\" >\"$TARGET\"", setup.binary, option};
  setup.environment.emplace_back("TARGET", target);
  setup.binary = "/bin/sh";
  return runRedirected(setup, "");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndEnd) {
  const std::string help = runWithArguments({"--help"}).output;
  ASSERT_EQ(help.rfind("Usage: tarnwick\n", 0), 0u) << help;
  const struct {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"-h"}, help},
      {{"--help"}, help},
      {{"-V"}, versionLine},
      {{"--version"}, versionLine},
      {{"--vers"}, versionLine},  // an unambiguous abbreviation, as with every getopt_long tool
      {{"-V", "--help"}, versionLine},  // the first answer ends the program
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(joined(testCase.arguments));
    RedirectedResult result = runWithArguments(testCase.arguments);
    EXPECT_EQ(result.output, testCase.output);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, 0);
  }
}

TEST(CommandLine, HelpFitsEightyColumnsAndHasItsSectionsInOrder) {
  std::vector<std::string> lines = linesOf(runWithArguments({"--help"}).output);
  for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
  const std::vector<std::string> sections = {
      "Options:", "Environment:", "Keys:", "Files:", "Exit status:"};
  auto next = lines.begin();
  for (const auto& section : sections) {
    next = std::find(next, lines.end(), section);
    EXPECT_NE(next, lines.end()) << "no " << section << " after the sections before it";
  }
}

TEST(CommandLine, UsageErrorsNameTheWordOnStandardErrorAndExitWith2) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--verison"}, "unknown option '--verison'"},
      {{"---bogus"}, "unknown option '---bogus'"},  // a long option whose name starts with '-'
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-xV"}, "unknown option '-x'"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--help=yes"}, "option '--help' takes no argument"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--", "-h"}, "unexpected argument '-h'"},
      // The check runs only once the whole command line is taken.
      {{"--check", "stray"}, "unexpected argument 'stray'"},
      {{"--check", "--bogus"}, "unknown option '--bogus'"},
      {{"--check=yes"}, "option '--check' takes no argument"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(joined(testCase.arguments));
    expectStartUpFailure(runWithArguments(testCase.arguments),
                         "tarnwick: " + testCase.message + "\n" + tryHelp, 2);
  }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWith1AndSaysWhy) {
  // A memory file sealed against writing, opened anew through /proc: every write fails with
  // "Operation not permitted".
  int sealed = memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
  ASSERT_GE(sealed, 0) << std::strerror(errno);
  ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_WRITE), 0) << std::strerror(errno);
  const std::string sealedPath =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(sealed);
  const struct {
    std::string target;
    int error;
  } targets[] = {{"/dev/full", ENOSPC}, {sealedPath, EPERM}};
  for (const auto& target : targets) {
    for (const std::string option : {"--help", "--version"}) {
      SCOPED_TRACE(target.target + " " + option);
      RedirectedResult result = runWithOutputOn(target.target, option);
      EXPECT_EQ(result.errors, std::string("tarnwick: cannot write to standard output: ") +
                                   std::strerror(target.error) + "\n");
      EXPECT_TRUE(result.status.exited);
      EXPECT_EQ(result.status.code, 1);
    }
  }
  close(sealed);
}

// A refused letter in a group is named by its letter, also when the program is called by a name
// that looks like a long option (the word before the group is not the refused one).
TEST(CommandLine, ARefusedLetterIsNamedWhateverTheProgramIsCalled) {
  ScratchFolder folder;
  std::filesystem::create_symlink(TARNWICK_BINARY, folder / "--tarnwick");
  ProgramSetup setup = timerInFolder(folder);
  setup.binary = "--tarnwick";  // run from the folder, so that it is the program's name as given
  setup.arguments = {"-xV"};
  RedirectedResult result = runRedirected(setup, "");
  EXPECT_EQ(result.errors, "tarnwick: unknown option '-x'\n" + tryHelp);
  EXPECT_EQ(result.status.code, 2);
}
