/*
 * Swaps descriptor 1 for an in-memory file and later reads that file back by position.
 */
#include "support/capturedOutput.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "console/terminal.hpp"

// Both buffers are flushed before the swap, or output from before it would land in the capture.
CapturedOutput::CapturedOutput() {
  flushStandardOutput();
  std::fflush(stdout);
  file = memfd_create("captured-output", MFD_CLOEXEC);
  savedOutput = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
}

CapturedOutput::~CapturedOutput() {
  flushStandardOutput();
  std::string captured = text();
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  close(file);
  if (::testing::Test::HasFailure())
    std::fprintf(stderr, "captured standard output:\n%s\n", captured.c_str());
}

std::string CapturedOutput::text() {
  std::fflush(stdout);
  std::string result;
  char buffer[4096];
  for (off_t at = 0;;) {
    // Descriptor 1 shares its file offset with this one; pread leaves it alone, so later output
    // still appends.
    ssize_t got = pread(file, buffer, sizeof buffer, at);
    if (got <= 0) break;
    result.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return result;
}

void CapturedOutput::clear() {
  flushStandardOutput();
  std::fflush(stdout);
  if (ftruncate(file, 0) != 0) ADD_FAILURE() << "cannot clear the captured output";
  // Truncating does not move the offset; without this the next write would follow a gap of zero
  // bytes.
  lseek(STDOUT_FILENO, 0, SEEK_SET);
}
