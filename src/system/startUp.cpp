#include "system/startUp.hpp"

#include "console/consoleOutput.hpp"
#include "system/drives.hpp"
#include "system/errorTrap.hpp"
#include "system/programEnd.hpp"
#include "system/runCommand.hpp"
#include "system/signals.hpp"

int runProgram(void (*mainSequence)()) {
  try {
    installSignalHandlers();
    startDrives();
    provideComspec();
    startConsole();
    resetErrorTrap();
    mainSequence();
    endProgram();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
}
