// Redirected standard input that fails to give bytes ends the program with a failure, not as its
// end does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <optional>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "console/keyboard.hpp"
#include "console/terminal.hpp"

namespace {

std::optional<ProgramEnd> endRaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return std::nullopt;
}

}  // namespace

TEST(RedirectedInputFailure, AReadThatFailsEndsTheProgramWithExitCode1AndWhatIsWrong) {
  // A directory as standard input: it opens, but every read fails with EISDIR.
  int savedInput = dup(STDIN_FILENO);
  int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  dup2(directory, STDIN_FILENO);
  close(directory);
  startTerminal(-1, ConsoleSetup{});
  startKeyboard();
  const struct {
    const char* read;
    std::function<void()> body;
  } reads[] = {{"line input's read", [] { readInputKey(); }}, {"pollKey", [] { pollKey(); }}};
  for (const auto& read : reads) {
    SCOPED_TRACE(read.read);
    std::optional<ProgramEnd> end = endRaisedBy(read.body);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 0);  // the end sequence of a normal end: no report, no key prompt
    EXPECT_EQ(end->exitCode, 1);
    EXPECT_EQ(end->failure, unreadableInputText(EISDIR));
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  startErrorTrap();
}
