// A small program that asks for one line the way the setup dialog does: it places the cursor,
// calls inputLine with a prompt, and prints the value it got in brackets.
// Usage: inputLineDriver ROW COLUMN PROMPT
#include <cstdlib>
#include <string>

#include "base/programEnd.hpp"
#include "console/inputLine.hpp"
#include "console/redirectedOutput.hpp"
#include "console/textScreen.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/startUp.hpp"

namespace {

int row = 1;
int column = 1;
std::string prompt;

void askOnce() {
  clearScreen();
  moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  Text value = inputLine(prompt);
  printLine("[" + value + "]");
  endProgram();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  row = std::atoi(argv[1]);
  column = std::atoi(argv[2]);
  prompt = argv[3];
  return runProgram(askOnce, closeAllChannels);
}
