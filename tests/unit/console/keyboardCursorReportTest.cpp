// The question to the terminal where its cursor stands: the report taken with the keys that came
// around it kept, a report after the question was given up taken for no key and for no answer to
// the next question, and no question without a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "base/text.hpp"
#include "console/keyboard.hpp"
#include "console/terminal.hpp"
#include "support/keyboardOnPty.hpp"

namespace {

KeyCode extended(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }

class KeyboardCursorReport : public KeyboardOnPty {
 protected:
  // Waits until the program has asked the terminal where its cursor stands.
  void awaitQuestion() {
    std::string asked;
    while (asked.find("\033[6n") == std::string::npos) {
      pollfd ready{master, POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 5000), 1) << "no question came";
      char buffer[64];
      ssize_t count = read(master, buffer, sizeof buffer);
      ASSERT_GT(count, 0);
      asked.append(buffer, static_cast<std::size_t>(count));
    }
  }
};

}  // namespace

TEST_F(KeyboardCursorReport, AskCursorPositionTakesTheReportAndKeepsTheKeys) {
  type("k\033[7;9Rm");
  std::optional<CursorReport> position = askCursorPosition();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->row, 7);
  EXPECT_EQ(position->column, 9);
  EXPECT_EQ(terminalOutput(), "\033[6n");
  EXPECT_EQ(pollKey(), "k");
  EXPECT_EQ(pollKey(), "m");
}

TEST_F(KeyboardCursorReport, ALateCursorReportIsNoKey) {
  EXPECT_FALSE(askCursorPosition());
  type("\033[1;2R");  // would be Shift+F3
  EXPECT_EQ(pollKey(), "");
  type("\033[1;2R");  // the question is answered: now it is Shift+F3
  EXPECT_EQ(pollKey(), extended(86));
}

TEST_F(KeyboardCursorReport, WithoutATerminalNothingIsAsked) {
  startTerminal(-1, ConsoleSetup{true, true});
  EXPECT_FALSE(askCursorPosition());
  EXPECT_EQ(pollKey(), "");
}

TEST_F(KeyboardCursorReport, AReportThatCameTooLateIsNoAnswerToTheNextQuestion) {
  std::thread silent([this] { awaitQuestion(); });
  EXPECT_FALSE(askCursorPosition());
  silent.join();
  type("\033[5;7R");  // the first question's answer, after it was given up
  EXPECT_EQ(pollKey(), "");

  std::thread answering([this] {
    awaitQuestion();
    writeAll(master, "\033[9;3R");
  });
  std::optional<CursorReport> position = askCursorPosition();
  answering.join();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->row, 9);
  EXPECT_EQ(position->column, 3);
}
