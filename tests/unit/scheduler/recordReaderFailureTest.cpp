// Reading a record when the host's read does not simply give bytes: a read that a signal
// interrupts goes on, and a read that fails is a device I/O error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "scheduler/recordReader.hpp"
#include "support/interruptingSignal.hpp"
#include "support/processWatch.hpp"

namespace {

// The error that the read raises, 0 when it gives a value.
int errorOfRead(ReadBuffer& input, Text& value) {
  try {
    value = readRecord(input);
    return 0;
  } catch (const RuntimeError& error) {
    return error.code;
  }
}

}  // namespace

TEST(RecordReadFailures, AReadInterruptedByASignalGoesOn) {
  InterruptingSignal interruption;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  pthread_t reader = pthread_self();
  std::thread writer([&] {
    while (!blockedIn(static_cast<pid_t>(getpid()), SYS_read)) std::this_thread::yield();
    pthread_kill(reader, SIGUSR1);
    while (interruption.count() == 0) std::this_thread::yield();
    // No line end: the record ends with the data, so that a last read meets the end of the pipe
    // with errno still EINTR from the interrupted one.
    writeAll(ends[1], "13:30:30");
    close(ends[1]);
  });
  ReadBuffer input;
  input.file = ends[0];
  Text value;
  int error = errorOfRead(input, value);
  writer.join();
  close(ends[0]);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(value, "13:30:30");
  EXPECT_EQ(interruption.count(), 1);
}

TEST(RecordReadFailures, AReadThatFailsIsADeviceIoError) {
  // A file whose reads fail: the memory of this process read from address 0, which is unmapped.
  ReadBuffer input;
  input.file = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input.file, 0);
  Text value;
  EXPECT_EQ(errorOfRead(input, value), 57);
  EXPECT_FALSE(input.endOfData);
  close(input.file);
}
