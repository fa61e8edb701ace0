/*
 * Compares two terminal settings field by field and turns the differences into text for a test
 * failure. An empty text means equal, which sameSettings relies on.
 */
#include "support/terminalSettings.hpp"

#include <cstdio>

namespace {

std::string hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

void compare(std::string& differences, const std::string& name, unsigned long before,
             unsigned long after) {
  // Equal values add nothing; a flag word going from 3 to 1 adds "c_lflag: 0x3 -> 0x1" and a line
  // end.
  if (before != after) differences += name + ": " + hex(before) + " -> " + hex(after) + "\n";
}

}  // namespace

std::string settingsDifferences(const termios& before, const termios& after) {
  std::string differences;
  compare(differences, "c_iflag", before.c_iflag, after.c_iflag);
  compare(differences, "c_oflag", before.c_oflag, after.c_oflag);
  compare(differences, "c_cflag", before.c_cflag, after.c_cflag);
  compare(differences, "c_lflag", before.c_lflag, after.c_lflag);
  for (int index = 0; index < NCCS; ++index) {
    compare(differences, "c_cc[" + std::to_string(index) + "]", before.c_cc[index],
            after.c_cc[index]);
  }
  // The speeds are read through the termios functions and shown in hex as returned, which need not
  // be the baud rate itself.
  compare(differences, "input speed", cfgetispeed(&before), cfgetispeed(&after));
  compare(differences, "output speed", cfgetospeed(&before), cfgetospeed(&after));
  return differences;
}

::testing::AssertionResult sameSettings(const termios& before, const termios& after) {
  std::string differences = settingsDifferences(before, after);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "terminal settings differ:\n" << differences;
}
