// A signal leaves a byte on the wake descriptor, so that a wait that polls it returns also when
// the signal came after the wait looked at the flags and before it began to poll.
#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <csignal>
#include <set>
#include <string>

#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "support/drivesFixture.hpp"

namespace {

// The program's handlers for the length of a test, with the test process's own put back.
class SignalWake : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int number = 1; number <= SIGRTMAX; ++number) sigaction(number, nullptr, &saved[number]);
    installSignalHandlers();
  }
  void TearDown() override {
    takeResizeSignal();
    takeContinueSignal();
    clearSignalWake();
    for (int number = 1; number <= SIGRTMAX; ++number) sigaction(number, &saved[number], nullptr);
  }

  // Whether a poll would return at once for the wake descriptor.
  static bool wakeReadable() {
    pollfd wake{signalWakeFd(), POLLIN, 0};
    return poll(&wake, 1, 0) == 1 && (wake.revents & POLLIN) != 0;
  }

  std::array<struct sigaction, _NSIG> saved{};
};

}  // namespace

TEST_F(SignalWake, EachSignalIsReadableOnTheWakeDescriptorUntilItIsCleared) {
  ASSERT_GE(signalWakeFd(), 0);
  clearSignalWake();
  EXPECT_FALSE(wakeReadable());
  for (int signal : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(signal);
    raise(signal);
    EXPECT_TRUE(wakeReadable());
    clearSignalWake();
    EXPECT_FALSE(wakeReadable());
  }
  // Several signals before one clear: all their bytes go.
  raise(SIGWINCH);
  raise(SIGCONT);
  raise(SIGWINCH);
  clearSignalWake();
  EXPECT_FALSE(wakeReadable());
  EXPECT_TRUE(takeResizeSignal());
  EXPECT_TRUE(takeContinueSignal());
}

// The table leaves no signal whose default action ends the process at that default: each is the
// break, an end, a stop or a crash that the program takes, or one that cannot be caught.
TEST(SignalTable, LeavesNoSignalThatEndsAProcessAtItsDefault) {
  // Those whose default action is to go on, to stop or to continue.
  const std::set<int> harmless = {SIGCHLD, SIGURG,  SIGWINCH, SIGCONT,
                                  SIGSTOP, SIGTSTP, SIGTTIN,  SIGTTOU};
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (number > SIGSYS && number < SIGRTMIN) continue;  // kept by the C library for itself
    SCOPED_TRACE(signalName(number));
    SignalRole role = roleOfSignal(number);
    if (harmless.count(number) != 0) {
      EXPECT_NE(role, SignalRole::endThenRaise);
      EXPECT_NE(role, SignalRole::endRequest);
    } else if (number != SIGKILL) {
      EXPECT_NE(role, SignalRole::untouched);
    }
  }
}

TEST(SignalTable, GivesEachSignalItsRoleAndName) {
  const struct {
    int number;
    SignalRole role;
    std::string name;
  } cases[] = {
      {SIGINT, SignalRole::breakKey, "SIGINT"},
      {SIGTERM, SignalRole::endRequest, "SIGTERM"},
      {SIGHUP, SignalRole::endRequest, "SIGHUP"},
      {SIGQUIT, SignalRole::endRequest, "SIGQUIT"},
      {SIGUSR1, SignalRole::endThenRaise, "SIGUSR1"},
      {SIGXCPU, SignalRole::endThenRaise, "SIGXCPU"},
      {SIGIO, SignalRole::endThenRaise, "SIGIO"},
      {SIGRTMIN, SignalRole::endThenRaise, "SIGRTMIN"},
      {SIGRTMIN + 1, SignalRole::endThenRaise, "SIGRTMIN+1"},
      {SIGRTMAX, SignalRole::endThenRaise, "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)},
      {SIGWINCH, SignalRole::resize, "SIGWINCH"},
      {SIGCONT, SignalRole::continued, "SIGCONT"},
      {SIGPIPE, SignalRole::ignored, "SIGPIPE"},
      {SIGXFSZ, SignalRole::ignored, "SIGXFSZ"},
      {SIGTSTP, SignalRole::stop, "SIGTSTP"},
      {SIGSEGV, SignalRole::crash, "SIGSEGV"},
      {SIGABRT, SignalRole::crash, "SIGABRT"},
      {SIGCHLD, SignalRole::untouched, "SIGCHLD"},
      {SIGKILL, SignalRole::untouched, "SIGKILL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(roleOfSignal(c.number), c.role);
    EXPECT_EQ(signalName(c.number), c.name);
  }
  EXPECT_EQ(signalName(32), "32");  // a number of the C library's own
}

// An end signal is noted with its number, the first of several: the end that follows names it.
// In a child, as nothing takes the note back.
TEST_F(SignalWake, TheFirstEndSignalIsTheOneThatEndsTheProgram) {
  int outcome = inChild([] {
    if (endSignal() != 0) return 1;
    raise(SIGUSR2);
    raise(SIGTERM);
    if (!endRequested() || endSignal() != SIGUSR2) return 2;
    try {
      checkEndRequest();
    } catch (const ProgramEnd& end) {
      return end.signal == SIGUSR2 && end.exitCode == 128 + SIGUSR2 ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(outcome, 0) << "1: noted before, 2: not the first, 3: not the end's, 4: no end";
}
