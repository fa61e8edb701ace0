#include <cstdio>
#include <cstring>

#include "scheduler/mainCycle.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/startUp.hpp"

namespace {

constexpr const char* helpText =
    "Usage: tarnwick [--help | --version]\n"
    "\n"
    "An event timer for the terminal. A clock wanders over the screen; at the time of day in\n"
    "tarnwick.cfg it runs the scheduled command in the scheduled directory, once or every day.\n"
    "F1 opens the setup dialog, which shows, changes and saves the schedule. With no schedule file\n"
    "in the start directory, the dialog opens at once and saves one in the drive's root.\n"
    "\n"
    "Keys: F1 setup dialog (during the clock); Ctrl+C ends the program at a dialog prompt.\n"
    "\n"
    "Environment:\n"
    "  TARNWICK_DRIVE_<L>  host directory of DOS drive L: (A..Z); drive C: is the start\n"
    "                      directory unless TARNWICK_DRIVE_C is set; Z: holds the command\n"
    "                      interpreter unless TARNWICK_DRIVE_Z is set\n"
    "  COMSPEC             the command interpreter, a DOS path (set to Z:\\TARNWICK-COMMAND\n"
    "                      when missing)\n"
    "  TZ                  the time zone of the clock\n"
    "\n"
    "Exit status: 0 after a normal end, 1 after a fatal error report or a start-up failure.\n"
    "See tarnwick(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // The timer takes no arguments; only these two are known, and any other is ignored.
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--help") == 0) {
      std::fputs(helpText, stdout);
      return 0;
    }
    if (std::strcmp(argv[index], "--version") == 0) {
      std::printf("tarnwick %s\n", TARNWICK_VERSION);
      return 0;
    }
  }
  return runProgram(mainCycle, closeAllChannels);
}
