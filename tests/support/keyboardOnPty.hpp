#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The keyboard reads the raw slave side of a pseudo-terminal of the test's own; the test types on
// its master side. The keyboard and the terminal are started anew before and after each test.
class KeyboardOnPty : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Types the bytes and waits until the keyboard can see them (and may look again).
  void type(std::string_view bytes);

  // What the program has written to the terminal, read until it is quiet for 100 ms.
  std::string terminalOutput();

  int master = -1;  // a test may close it (and set -1) to hang the terminal up
  int slave = -1;
};

// Whether the descriptor has bytes to read within the time.
bool readable(int fd, int timeoutMs);
