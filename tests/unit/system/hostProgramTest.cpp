// Host programs as runCommand starts them: as system(3) starts its child, with only the
// descriptors they are given, and waited for without letting them block on their output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/capturedOutput.hpp"
#include "support/interruptingSignal.hpp"
#include "support/processWatch.hpp"
#include "support/scratchFolder.hpp"
#include "system/hostProgram.hpp"

namespace {

HostProgram shell(const std::string& script, const std::vector<int>& keepOpen = {}) {
  HostProgram program;
  program.path = "/bin/sh";
  program.arguments = {"sh", "-c", script};
  program.environment = {"PATH=/usr/bin:/bin"};
  program.keepOpen = keepOpen;
  return program;
}

// Leaves the stack below the caller full of set bits, so that a value that is never given one
// is not zero by chance.
[[gnu::noinline]] void scribbleOnTheStack() {
  volatile unsigned char area[32768];
  for (std::size_t at = 0; at < sizeof area; ++at) area[at] = 0xFF;
}

struct Pipe {
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
  }
  ~Pipe() {
    for (int fd : ends) {
      if (fd >= 0) close(fd);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeWriteEnd() {
    close(ends[1]);
    ends[1] = -1;
  }
  int ends[2] = {-1, -1};
};

std::string number(int fd) { return std::to_string(fd); }

// Whether the test's process comes to sit blocked in a poll, at every one of many looks in a row,
// once `ready` holds; false when it keeps running instead (a wait that spins) until the deadline.
bool sitsInPoll(const std::function<bool()>& ready) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int stillLooks = 0;
  while (stillLooks < 50 && std::chrono::steady_clock::now() < deadline) {
    stillLooks = ready() && blockedInPoll(static_cast<pid_t>(getpid())) ? stillLooks + 1 : 0;
    std::this_thread::yield();
  }
  return stillLooks >= 50;
}

}  // namespace

TEST(HostProgram, StartsWithNoSignalBlockedOrIgnored) {
  // The caller blocks one signal and ignores another; the child must have neither. The child
  // reports on itself with grep, which leaves its mask as it found it (a shell would clear it).
  sigset_t blocked, saved;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved);
  auto previous = std::signal(SIGUSR1, SIG_IGN);
  HostProgram program;
  program.path = "/bin/grep";
  program.arguments = {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"};
  CapturedOutput output;
  int failure = 0;
  scribbleOnTheStack();
  pid_t child = startHostProgram(program, failure);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  std::signal(SIGUSR1, previous);
  ASSERT_GT(child, 0) << std::strerror(failure);
  waitForChild(child);

  std::string signals = output.text();
  ASSERT_EQ(signals.substr(0, 8), "SigBlk:\t") << signals;
  EXPECT_EQ(std::stoull(signals.substr(8), nullptr, 16), 0u) << signals;
  std::size_t ignored = signals.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << signals;
  // Signals 1 to 31; the C library's own above them are its business, as in system(3).
  EXPECT_EQ(std::stoull(signals.substr(ignored + 8), nullptr, 16) & 0x7FFFFFFFull, 0u) << signals;
}

TEST(HostProgram, GetsOnlyTheDescriptorsThatItIsGiven) {
  ScratchFolder folder;
  Pipe given;
  Pipe kept;
  int failure = 0;
  std::string script;
  for (int fd : {given.ends[1], kept.ends[1]}) {
    script += "[ -e /dev/fd/" + number(fd) + " ] && echo " + number(fd) + ";";
  }
  pid_t child = startHostProgram(
      shell("{ " + script + " } > " + (folder / "open.txt"), {given.ends[1]}), failure);
  ASSERT_GT(child, 0) << std::strerror(failure);
  waitForChild(child);
  EXPECT_EQ(readFileBytes(folder / "open.txt"), number(given.ends[1]) + "\n");
}

TEST(HostProgram, AProgramThatCannotStartGivesTheReason) {
  ScratchFolder folder;
  writeFileBytes(folder / "plain.txt", "not a program\n");
  struct Case {
    std::string path;
    int failure;
  };
  const Case cases[] = {
      {folder / "missing", ENOENT},
      {folder.path, EACCES},
      {folder / "plain.txt", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostProgram program;
    program.path = c.path;
    program.arguments = {c.path};
    int failure = 0;
    EXPECT_EQ(startHostProgram(program, failure), -1);
    EXPECT_EQ(failure, c.failure) << std::strerror(failure);
  }
}

TEST(HostProgram, ADescriptorToKeepThatDoesNotExistIsAFailedStart) {
  // Out of range, or in range and closed: no program starts without what it was to be given.
  int closed = dup(STDERR_FILENO);
  close(closed);
  for (int fd : {-1, getdtablesize(), closed}) {
    SCOPED_TRACE(fd);
    ScratchFolder folder;
    int failure = 0;
    pid_t child =
        startHostProgram(shell("echo started > " + (folder / "started.txt"), {fd}), failure);
    if (child > 0) waitForChild(child);
    EXPECT_EQ(child, -1);
    EXPECT_EQ(failure, EBADF) << std::strerror(failure);
    EXPECT_FALSE(std::filesystem::exists(folder / "started.txt"));
  }
}

TEST(HostProgram, TheWaitReadsUpToTheLimitAndNeverBlocksTheWriter) {
  Pipe output;
  int failure = 0;
  // Far more than a pipe holds: the writer must be read from while the wait goes on.
  pid_t child = startHostProgram(
      shell("head -c 300000 /dev/zero | tr '\\0' x >&" + number(output.ends[1]) + "; exit 7",
            {output.ends[1]}),
      failure);
  ASSERT_GT(child, 0) << std::strerror(failure);
  output.closeWriteEnd();
  std::string collected = waitForChildReading(child, output.ends[0], 100000);
  EXPECT_EQ(collected, std::string(100000, 'x'));
  // The child is reaped: no zombie is left.
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(HostProgram, AProcessThatInheritedThePipeDoesNotHoldTheWaitUp) {
  ScratchFolder folder;
  Pipe output;
  int failure = 0;
  pid_t child = startHostProgram(shell("sleep 1000 & echo $! > " + (folder / "left.txt") +
                                           "; echo table >&" + number(output.ends[1]),
                                       {output.ends[1]}),
                                 failure);
  ASSERT_GT(child, 0) << std::strerror(failure);
  output.closeWriteEnd();
  std::string collected = waitForChildReading(child, output.ends[0], 100000);
  std::string left = readFileBytes(folder / "left.txt");
  if (!left.empty()) kill(std::stoi(left), SIGKILL);
  EXPECT_EQ(collected, "table\n");
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
}

// A signal that interrupts the wait does not end it: the child, which writes more than a pipe
// holds only after the signal, is still read from. Should the wait block on the child while the
// child blocks on its output, the child is killed, so that the test ends.
TEST(HostProgram, TheWaitGoesOnReadingAfterASignal) {
  InterruptingSignal interruption;
  Pipe output;
  Pipe go;
  int failure = 0;
  pid_t child =
      startHostProgram(shell("read line <&" + number(go.ends[0]) +
                                 "; exec head -c 300000 /dev/zero >&" + number(output.ends[1]),
                             {go.ends[0], output.ends[1]}),
                       failure);
  ASSERT_GT(child, 0) << std::strerror(failure);
  output.closeWriteEnd();
  pthread_t waiter = pthread_self();
  std::atomic<bool> deadlocked = false;
  std::atomic<bool> done = false;
  std::thread other([&] {
    while (!blockedInPoll(static_cast<pid_t>(getpid()))) std::this_thread::yield();
    pthread_kill(waiter, SIGUSR1);
    while (interruption.count() == 0) std::this_thread::yield();
    if (write(go.ends[1], "\n", 1) != 1) ADD_FAILURE() << "write";
    while (!done) {
      if (blockedIn(static_cast<pid_t>(getpid()), SYS_wait4) && blockedIn(child, SYS_write)) {
        deadlocked = true;
        kill(child, SIGKILL);
        break;
      }
      std::this_thread::yield();
    }
  });
  std::string collected = waitForChildReading(child, output.ends[0], 100000);
  done = true;
  other.join();
  EXPECT_FALSE(deadlocked);
  EXPECT_EQ(collected, std::string(100000, '\0'));
  EXPECT_EQ(interruption.count(), 1);
}

// A read at the end of the data is the end, whatever an earlier call left in errno: the program's
// waits are interrupted by signals (EINTR) and its keyboard reads find nothing (EAGAIN) all the
// time.
TEST(HostProgram, TheWaitEndsAtTheEndOfTheDataWhateverErrnoHeldBefore) {
  for (int stale : {EINTR, EAGAIN, 0}) {
    SCOPED_TRACE(std::strerror(stale));
    Pipe output;
    int failure = 0;
    pid_t child = startHostProgram(
        shell("echo table >&" + number(output.ends[1]), {output.ends[1]}), failure);
    ASSERT_GT(child, 0) << std::strerror(failure);
    output.closeWriteEnd();
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
    errno = stale;
    EXPECT_EQ(waitForChildReading(child, output.ends[0], 100000), "table\n");
  }
}

// A child that closes its end of the pipe and goes on: the wait then watches the child alone,
// blocked, and does not spin on the pipe's end. Should it spin, the child is let go after a
// while, so that the test ends.
TEST(HostProgram, AChildThatClosesThePipeEarlyIsWaitedForWithoutSpinning) {
  Pipe output;
  Pipe go;
  int failure = 0;
  std::string closing = "exec " + number(output.ends[1]) + ">&-; read line <&" + number(go.ends[0]);
  pid_t child = startHostProgram(shell(closing, {output.ends[1], go.ends[0]}), failure);
  ASSERT_GT(child, 0) << std::strerror(failure);
  output.closeWriteEnd();
  std::atomic<bool> stillWait = false;
  std::thread other([&] {
    std::string childEnd = "/proc/" + std::to_string(child) + "/fd/" + number(output.ends[1]);
    stillWait = sitsInPoll([&] { return !std::filesystem::exists(childEnd); });
    if (write(go.ends[1], "\n", 1) != 1) ADD_FAILURE() << "write";
  });
  errno = EAGAIN;  // as a read of the keyboard leaves it
  EXPECT_EQ(waitForChildReading(child, output.ends[0], 100000), "");
  other.join();
  EXPECT_TRUE(stillWait) << "the wait spun once the pipe had ended";
}

// The terminal that the child runs on hangs up during the wait: the child gets SIGHUP, once, and
// the wait tells it; one that ignores it is waited for to its end, without a spin on the terminal
// that stays hung up. A terminal that stays is never acted on.
TEST(HostProgram, AHangUpOfTheWatchedTerminalSendsTheChildSighupOnce) {
  struct Case {
    const char* what;
    bool hangsUp;
    bool ignoresSighup;
  };
  const Case cases[] = {
      {"the terminal hangs up", true, false},
      {"the terminal hangs up, and the child ignores SIGHUP", true, true},
      {"the terminal stays", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    Pipe go;
    int failure = 0;
    std::string script = std::string(c.ignoresSighup ? "trap '' HUP; " : "") + "read line <&" +
                         number(go.ends[0]) + "; exit 3";
    pid_t child = startHostProgram(shell(script, {go.ends[0]}), failure);
    ASSERT_GT(child, 0) << std::strerror(failure);
    std::atomic<bool> stillAfter = true;
    std::thread other([&] {
      // The child waits at its read, its trap set.
      while (!blockedInPoll(static_cast<pid_t>(getpid())) || !blockedIn(child, SYS_read)) {
        std::this_thread::yield();
      }
      if (c.hangsUp) {
        close(master);
        master = -1;
      }
      if (c.ignoresSighup || !c.hangsUp) {
        if (c.hangsUp) stillAfter = sitsInPoll([] { return true; });
        if (write(go.ends[1], "\n", 1) != 1) ADD_FAILURE() << "write";
      }
    });
    HangUpWatch watch{slave};
    int status = 0;
    waitForChildReading(child, -1, 0, &status, &watch);
    other.join();
    EXPECT_EQ(watch.hungUp, c.hangsUp);
    bool cutOff = c.hangsUp && !c.ignoresSighup;
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP, cutOff) << status;
    EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 3, !cutOff) << status;
    EXPECT_TRUE(stillAfter) << "the wait spun on the hung-up terminal";
    close(slave);
    if (master >= 0) close(master);
  }
}
