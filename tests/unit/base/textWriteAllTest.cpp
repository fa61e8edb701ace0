// Every write of the program goes through writeAll: to a pipe that is full, it waits; a signal
// that interrupts the wait does not cut the output short; a pipe without reader is an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "base/text.hpp"
#include "support/interruptingSignal.hpp"
#include "support/processWatch.hpp"

namespace {

// A pipe whose buffer is full: the next write to it waits (or, non-blocking, fails with EAGAIN).
struct FullPipe {
  explicit FullPipe(bool blocking) {
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe2";
    std::string block(4096, 'f');
    while (write(ends[1], block.data(), block.size()) > 0) {}
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) & ~O_NONBLOCK);
    if (blocking) fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
  }
  ~FullPipe() {
    for (int fd : ends) {
      if (fd >= 0) close(fd);
    }
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  // Everything that arrives until the write end is closed, less the filling.
  std::string drain() {
    std::string all;
    char buffer[65536];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
      if (got > 0) all.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t filling = all.find_first_not_of('f');
    return filling == std::string::npos ? std::string() : all.substr(filling);
  }

  int ends[2] = {-1, -1};
};

// A megabyte that tells where each byte belongs.
std::string pattern() {
  std::string bytes;
  for (int i = 0; bytes.size() < (1 << 20); ++i) bytes += std::to_string(i) + ",";
  return bytes;
}

bool threadWaitsIn(long call) { return blockedIn(static_cast<pid_t>(getpid()), call); }

bool waitsForThePipe() { return blockedInPoll(static_cast<pid_t>(getpid())); }

}  // namespace

TEST(WriteAll, AWriteThatAPipeMakesWaitGoesOnAfterASignal) {
  InterruptingSignal interruption;
  FullPipe full(true);
  std::string data = pattern();
  std::string arrived;
  pthread_t writer = pthread_self();
  std::thread reader([&] {
    while (!threadWaitsIn(SYS_write)) std::this_thread::yield();
    pthread_kill(writer, SIGUSR1);
    while (interruption.count() == 0) std::this_thread::yield();
    arrived = full.drain();
  });
  int failure = writeAll(full.ends[1], data);
  close(full.ends[1]);
  full.ends[1] = -1;
  reader.join();
  EXPECT_EQ(failure, 0) << std::strerror(failure);
  EXPECT_EQ(interruption.count(), 1);
  EXPECT_TRUE(arrived == data) << arrived.size() << " of " << data.size() << " bytes arrived";
}

TEST(WriteAll, ANonBlockingPipeThatIsFullIsWaitedFor) {
  FullPipe full(false);
  std::string data = pattern();
  std::string arrived;
  std::thread reader([&] {
    while (!waitsForThePipe()) std::this_thread::yield();
    arrived = full.drain();
  });
  int failure = writeAll(full.ends[1], data);
  close(full.ends[1]);
  full.ends[1] = -1;
  reader.join();
  EXPECT_EQ(failure, 0) << std::strerror(failure);
  EXPECT_TRUE(arrived == data) << arrived.size() << " of " << data.size() << " bytes arrived";
}

TEST(WriteAll, AWaitForANonBlockingPipeGoesOnAfterASignal) {
  InterruptingSignal interruption;
  FullPipe full(false);
  std::string data = pattern();
  std::string arrived;
  pthread_t writer = pthread_self();
  std::thread reader([&] {
    while (!waitsForThePipe()) std::this_thread::yield();
    pthread_kill(writer, SIGUSR1);
    while (interruption.count() == 0) std::this_thread::yield();
    arrived = full.drain();
  });
  int failure = writeAll(full.ends[1], data);
  close(full.ends[1]);
  full.ends[1] = -1;
  reader.join();
  EXPECT_EQ(failure, 0) << std::strerror(failure);
  EXPECT_EQ(interruption.count(), 1);
  EXPECT_TRUE(arrived == data) << arrived.size() << " of " << data.size() << " bytes arrived";
}

TEST(WriteAll, APipeWithoutReaderIsAnError) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  EXPECT_EQ(writeAll(ends[1], "lost"), EPIPE);
  EXPECT_EQ(writeAll(ends[1], ""), 0) << "nothing to write is no failure";
  close(ends[1]);
  std::signal(SIGPIPE, previous);
}
