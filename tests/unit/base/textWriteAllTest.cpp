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

// Writes the pattern into a full pipe (blocking or not) while a reader drains it once the writer
// waits; with `interrupt`, a signal reaches the writer first. What arrived, and writeAll's result.
struct PipeWrite {
  int failure = 0;
  int signals = 0;
  bool arrivedWhole = false;
  std::string report;
};
PipeWrite writeThroughFullPipe(bool blocking, bool interrupt) {
  InterruptingSignal interruption;
  FullPipe full(blocking);
  std::string data = pattern();
  std::string arrived;
  pthread_t writer = pthread_self();
  std::thread reader([&] {
    while (!(blocking ? threadWaitsIn(SYS_write) : waitsForThePipe())) std::this_thread::yield();
    if (interrupt) {
      pthread_kill(writer, SIGUSR1);
      while (interruption.count() == 0) std::this_thread::yield();
    }
    arrived = full.drain();
  });
  PipeWrite result;
  result.failure = writeAll(full.ends[1], data);
  close(full.ends[1]);
  full.ends[1] = -1;
  reader.join();
  result.signals = interruption.count();
  result.arrivedWhole = arrived == data;
  result.report = std::to_string(arrived.size()) + " of " + std::to_string(data.size()) +
                  " bytes arrived; " + std::strerror(result.failure);
  return result;
}

}  // namespace

TEST(WriteAll, AFullPipeIsWaitedForAndASignalDoesNotCutTheWriteShort) {
  const struct {
    const char* title;
    bool blocking;
    bool interrupt;
  } cases[] = {
      {"a blocking pipe", true, false},
      {"a blocking pipe, a signal while the write waits", true, true},
      {"a non-blocking pipe", false, false},
      {"a non-blocking pipe, a signal while the wait for it lasts", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    PipeWrite write = writeThroughFullPipe(c.blocking, c.interrupt);
    EXPECT_EQ(write.failure, 0) << write.report;
    EXPECT_EQ(write.signals, c.interrupt ? 1 : 0);
    EXPECT_TRUE(write.arrivedWhole) << write.report;
  }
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
