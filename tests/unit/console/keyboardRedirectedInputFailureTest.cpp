// Redirected standard input that fails to give bytes ends as its end does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "console/keyboard.hpp"
#include "console/terminal.hpp"

TEST(RedirectedInputFailure, InputThatCannotBeReadEndsTheProgramAsItsEndDoes) {
  // A directory as standard input: it opens, but every read fails.
  int savedInput = dup(STDIN_FILENO);
  int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  dup2(directory, STDIN_FILENO);
  close(directory);
  startTerminal(-1, ConsoleSetup{});
  startKeyboard();
  EXPECT_TRUE(readInputKey().empty());
  int exitCode = -1;
  try {
    pollKey();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  startErrorTrap();
  EXPECT_EQ(exitCode, 0);
}
