// A signal leaves a byte on the wake descriptor, so that a wait that polls it returns also when
// the signal came after the wait looked at the flags and before it began to poll.
#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <csignal>

#include "base/programEnd.hpp"
#include "base/signals.hpp"

namespace {

// The program's handlers for the length of a test, with the test process's own put back.
class SignalWake : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], nullptr, &saved[i]);
    installSignalHandlers();
  }
  void TearDown() override {
    takeResizeSignal();
    takeContinueSignal();
    clearSignalWake();
    for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &saved[i], nullptr);
  }

  // Whether a poll would return at once for the wake descriptor.
  static bool wakeReadable() {
    pollfd wake{signalWakeFd(), POLLIN, 0};
    return poll(&wake, 1, 0) == 1 && (wake.revents & POLLIN) != 0;
  }

  static constexpr std::array<int, 8> signals = {SIGINT,  SIGWINCH, SIGTERM, SIGHUP,
                                                 SIGQUIT, SIGCONT,  SIGPIPE, SIGXFSZ};
  std::array<struct sigaction, signals.size()> saved{};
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
