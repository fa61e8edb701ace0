#pragma once
#include <string>

// Standard output captured in a file of its own while this lives: descriptor 1 points at it, so
// that what the program writes there is what the test reads. When the test has failed, what was
// captured (gtest's own messages among it) goes to standard error at the end.
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything that reached standard output so far (what the program still holds in its buffer
  // has not).
  std::string text();

  // Forgets what was written so far.
  void clear();

 private:
  int file = -1;
  int savedOutput = -1;
};
