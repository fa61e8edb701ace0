#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/keyboard.hpp"
#include "console/terminal.hpp"
#include "support/capturedOutput.hpp"
#include "support/keyboardOnPty.hpp"
#include "support/processWatch.hpp"

namespace {

using namespace std::chrono_literals;

KeyCode extended(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }

// The program's signal handlers for the length of a test, with the test process's own put back.
class ProgramSignalHandlers {
 public:
  ProgramSignalHandlers() {
    for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], nullptr, &saved[i]);
    savedTerminate = std::get_terminate();
    installSignalHandlers();
  }
  ~ProgramSignalHandlers() {
    takeBreakSignal();
    for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &saved[i], nullptr);
    std::set_terminate(savedTerminate);
  }
  ProgramSignalHandlers(const ProgramSignalHandlers&) = delete;
  ProgramSignalHandlers& operator=(const ProgramSignalHandlers&) = delete;

 private:
  const std::vector<int> signals = {SIGINT,  SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGCONT,
                                    SIGPIPE, SIGSEGV,  SIGBUS,  SIGILL, SIGFPE,  SIGABRT};
  std::vector<struct sigaction> saved = std::vector<struct sigaction>(signals.size());
  std::terminate_handler savedTerminate = nullptr;
};

using Keyboard = KeyboardOnPty;

TEST_F(Keyboard, PollKeyWithNothingTypedGivesTheEmptyTextAtOnce) {
  EXPECT_EQ(pollKey(), "");
  std::this_thread::sleep_for(3ms);
  EXPECT_EQ(pollKey(), "");
}

TEST_F(Keyboard, PollKeyGivesEachKeyAsThePcReportsIt) {
  const std::vector<std::pair<std::string, KeyCode>> cases = {
      {"a", "a"},
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\x03", "\x03"},
      {"\033OP", extended(59)},
      {"\033q", extended(16)},
      {"\033[A", extended(72)},
      {"\033[1;5D", extended(115)},
      {std::string(1, '\0'), extended(3)},
      {"\xc3\xa9", "\x82"},
  };
  for (const auto& [bytes, key] : cases) {
    type(bytes);
    EXPECT_EQ(pollKey(), key) << "typed " << testing::PrintToString(bytes);
    EXPECT_EQ(pollKey(), "") << "after " << testing::PrintToString(bytes);
  }
}

TEST_F(Keyboard, TwoWaitingKeysComeInOrderThenNone) {
  type("ab");
  EXPECT_EQ(pollKey(), "a");
  EXPECT_EQ(pollKey(), "b");
  EXPECT_EQ(pollKey(), "");
}

TEST_F(Keyboard, DroppedKeysGiveTheEmptyTextAndAreGone) {
  const std::vector<std::string> dropped = {
      "\033\r",     // Alt+Enter
      "\xc2\xb2",   // the code 253
      "\033[1;5A",  // Ctrl+Up
      "\033[99~",   // a sequence outside the table
  };
  for (const std::string& bytes : dropped) {
    type(bytes + "x");
    EXPECT_EQ(pollKey(), "") << testing::PrintToString(bytes);
    EXPECT_EQ(pollKey(), "x") << testing::PrintToString(bytes);
  }
}

TEST_F(Keyboard, PollKeyDropsTheBreakAndGivesTheNextKey) {
  ProgramSignalHandlers handlers;
  raise(SIGINT);
  type("x");
  EXPECT_EQ(pollKey(), "x");
  EXPECT_EQ(pollKey(), "");
}

// An end request is looked at before a key that waits in the buffer is given. The request stays
// for the rest of the process, so it is made in a child of the test.
TEST_F(Keyboard, PollKeyEndsTheProgramOnAnEndRequestWhileKeysWait) {
  type("ab");
  EXPECT_EQ(pollKey(), "a");
  EXPECT_EXIT(
      {
        ProgramSignalHandlers handlers;
        raise(SIGTERM);
        try {
          pollKey();
        } catch (const ProgramEnd&) {
          _exit(0);
        }
        _exit(1);  // a waiting key was given after the end request
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Keyboard, WaitKeySkipsDroppedKeysAndGivesTheBreak) {
  ProgramSignalHandlers handlers;
  type(
      "\033\r\xc2\xb2"
      "b\033[24~");
  EXPECT_EQ(waitKey(), "b");
  EXPECT_EQ(waitKey(), extended(134));
  raise(SIGINT);
  EXPECT_EQ(waitKey(), KeyCode(2, '\0'));
}

TEST_F(Keyboard, WaitKeyWaitsForAKeyOrABreak) {
  ProgramSignalHandlers handlers;
  std::thread typist([this] {
    std::this_thread::sleep_for(50ms);
    writeAll(master, "k");
  });
  EXPECT_EQ(waitKey(), "k");
  typist.join();

  std::thread breaker([] {
    std::this_thread::sleep_for(50ms);
    kill(getpid(), SIGINT);
  });
  EXPECT_EQ(waitKey(), KeyCode(2, '\0'));
  breaker.join();
}

TEST_F(Keyboard, WaitKeyTakesALoneEscAsTheEscKey) {
  type("\033");
  EXPECT_EQ(waitKey(), "\033");
  type("\033\033[B");  // rxvt's Alt+Down, dropped
  type("\033");
  EXPECT_EQ(waitKey(), "\033");
}

TEST_F(Keyboard, PollAndWaitEndTheProgramWhenTheTerminalHangsUp) {
  close(master);
  master = -1;
  const struct {
    const char* name;
    void (*take)();
  } takes[] = {
      {"pollKey", [] { pollKey(); }},
      {"waitKey", [] { waitKey(); }},
      // The deadline has come, but the hang-up found on the way ends the program first.
      {"waitForKeyUntil", [] { waitForKeyUntil(std::chrono::steady_clock::now()); }},
  };
  for (const auto& take : takes) {
    SCOPED_TRACE(take.name);
    startTerminal(slave, ConsoleSetup{true, true});
    std::this_thread::sleep_for(3ms);  // pollKey looks at the terminal at most every millisecond
    try {
      take.take();
      FAIL() << "the wait returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 0);
    }
  }
}

// A terminal that poll finds ready but that refuses the read (here one opened for writing only)
// can give no more keys: it counts as hung up, as a read error on a terminal that has gone does.
TEST_F(Keyboard, ATerminalThatRefusesTheReadEndsTheProgram) {
  int writeOnly = open(ttyname(slave), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  startTerminal(writeOnly, ConsoleSetup{true, true});
  type("k");
  try {
    pollKey();
    ADD_FAILURE() << "the refused read was taken for no input";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  startTerminal(slave, ConsoleSetup{true, true});
  close(writeOnly);
}

// An Esc read before the hang-up, whose burst ends after it: waitKey still gives it, as it gives
// any key that came before the terminal went; pollKey ends the program at once.
class EscBeforeHangUp : public KeyboardOnPty {
 protected:
  void SetUp() override {
    KeyboardOnPty::SetUp();
    type("\033");
    EXPECT_EQ(pollKey(), "") << "the Esc is read, and its burst may go on";
    close(master);
    master = -1;
    std::this_thread::sleep_for(30ms);  // the burst would have ended by now
  }
};

TEST_F(EscBeforeHangUp, WaitKeyGivesItThenEndsTheProgram) {
  EXPECT_EQ(waitKey(), "\033");
  try {
    waitKey();
    FAIL() << "a key was taken after the hang-up";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
}

TEST_F(EscBeforeHangUp, PollKeyEndsTheProgram) {
  try {
    pollKey();
    FAIL() << "the Esc was taken";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
}

// Until a key comes, the wait sleeps in the kernel instead of looking at the terminal again and
// again; the key ends it long before its deadline.
TEST_F(Keyboard, WaitForKeyUntilSleepsUntilAKeyComes) {
  std::atomic<bool> sawSleep{false};
  std::thread typist([&] {
    auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!(sawSleep = blockedIn(getpid(), SYS_ppoll))) {
      if (std::chrono::steady_clock::now() >= giveUp) break;
      std::this_thread::sleep_for(1ms);
    }
    writeAll(master, "k");
  });
  waitForKeyUntil(std::chrono::steady_clock::now() + 120s);
  typist.join();
  EXPECT_TRUE(sawSleep) << "the wait never slept in ppoll";
  EXPECT_EQ(pollKey(), "k");
}

// A poll's timeout ends late by a thousandth of it: only a long sleep asks for less, just so much
// less that the slack brings it to its time; a shorter one is asked for whole.
TEST(KeyboardSleep, OnlyALongSleepAsksForLessThanItsWait) {
  using std::chrono::nanoseconds;
  for (nanoseconds wait : {nanoseconds(0), nanoseconds(1), nanoseconds(17ms), nanoseconds(50ms),
                           nanoseconds(longSleep) - 1ns}) {
    SCOPED_TRACE(wait.count());
    EXPECT_EQ(sleepAskedFor(wait), wait);
  }
  for (nanoseconds wait :
       {nanoseconds(longSleep), nanoseconds(500ms), nanoseconds(1s), nanoseconds(86400s)}) {
    SCOPED_TRACE(wait.count());
    nanoseconds asked = sleepAskedFor(wait);
    EXPECT_LT(asked, wait);
    nanoseconds withSlack = asked + asked / 1000;
    EXPECT_LE(withSlack, wait);
    EXPECT_GE(withSlack, wait - 2ns);
  }
}

// A timer fires anywhere within the slack: a long sleep that ends early within the part left to it
// is waited out awake; any other rest (or none) is not.
TEST(KeyboardSleep, OnlyARestWithinTheSlackOfALongSleepIsWaitedOutAwake) {
  using std::chrono::nanoseconds;
  const nanoseconds second = 1s;
  const nanoseconds slack = second - sleepAskedFor(second);
  const struct {
    nanoseconds wait;
    nanoseconds rest;
    bool waitedOut;
  } cases[] = {
      {second, 1ns, true},
      {second, slack, true},
      {second, slack + 1ns, false},  // more than the slack can take: slept again
      {second, 0ns, false},
      {second, -1ms, false},
      {nanoseconds(longSleep) - 1ns, 1ns, false},  // a short sleep is asked for whole
      {50ms, 1ns, false},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(std::to_string(example.wait.count()) + " " + std::to_string(example.rest.count()));
    EXPECT_EQ(waitsOutRest(example.wait, example.rest), example.waitedOut);
  }
}

TEST_F(Keyboard, TakeWaitingKeyGivesOnlyKeysThatHaveArrived) {
  type("xy\033\r\033[D");
  EXPECT_EQ(waitKey(), "x");
  EXPECT_EQ(takeWaitingKey(), "y");
  EXPECT_EQ(takeWaitingKey(), extended(75));
  EXPECT_EQ(takeWaitingKey(), "");
}

TEST_F(Keyboard, DiscardTypeAheadThrowsAwayTheBufferAndUnreadBytes) {
  type("ab");
  EXPECT_EQ(pollKey(), "a");
  type("cd\033[");
  discardTypeAhead();
  std::this_thread::sleep_for(3ms);
  EXPECT_EQ(pollKey(), "");
  EXPECT_FALSE(readable(slave, 0));
  type("e");
  EXPECT_EQ(pollKey(), "e");
}

TEST_F(Keyboard, WaitAnyKeyTakesAWholeSequence) {
  type("\033[15;5~");
  waitAnyKey();
  EXPECT_FALSE(readable(slave, 0));
  std::this_thread::sleep_for(3ms);
  EXPECT_EQ(pollKey(), "");
}

// Standard input from a pipe instead of the console.
class RedirectedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInput = dup(STDIN_FILENO);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    writer = ends[1];
    startTerminal(-1, ConsoleSetup{});
    startKeyboard();
  }

  void TearDown() override {
    if (writer >= 0) close(writer);
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    startErrorTrap();
  }

  void input(std::string_view bytes, bool end) {
    writeAll(writer, bytes);
    if (end) {
      close(writer);
      writer = -1;
    }
  }

  int savedInput = -1;
  int writer = -1;
};

TEST_F(RedirectedInput, PollKeyGivesEachByteAndEndsTheProgramAtTheEnd) {
  input(std::string("a\xfd\033[A") + '\0', true);
  for (KeyCode key : {KeyCode("a"), KeyCode("\xfd"), KeyCode("\033"), KeyCode("["), KeyCode("A"),
                      KeyCode(1, '\0')}) {
    EXPECT_EQ(pollKey(), key);
  }
  try {
    pollKey();
    FAIL() << "pollKey returned at the end of the input";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
}

TEST_F(RedirectedInput, ReadInputKeyShowsThePromptBeforeItWaits) {
  CapturedOutput output;
  writeStandardOutput("Enter? ");
  input("z", true);
  EXPECT_EQ(readInputKey(), "z");
  EXPECT_EQ(output.text(), "Enter? ");
  EXPECT_EQ(readInputKey(), "");
}

}  // namespace
