#include "system/programEnd.hpp"

#include "console/consoleOutput.hpp"
#include "console/keyboard.hpp"
#include "console/textScreen.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/errorTrap.hpp"
#include "system/messageTable.hpp"

namespace {

constexpr const char* lineEndBytes = "\r\n";

// The key prompt, shown after a fatal error or the break when the console is both standard input
// and standard output. Keys typed before the pause has ended are thrown away.
void keyPrompt() {
  writeConsoleDirect(std::string(lineEndBytes) + messageText(keyPromptMessage));
  keyPromptPause();
  discardTypeAhead();
  waitAnyKey();
  writeConsoleDirect(lineEndBytes);
}

// Every end of the program: the channels closed, the key prompt where it belongs, the screen and
// the terminal put back. `place` is where an error in the closing is reported.
[[noreturn]] void endSequence(int exitCode, CodePlace place) {
  ErrorTrap& trap = errorTrap();
  trap.handlerActive = true;
  try {
    closeAllChannels();
  } catch (const RuntimeError& error) {
    // A channel whose last data did not reach the disk: that failure is reported instead; the
    // channel is free already, so the report's own end sequence closes the others.
    fatalReport(RuntimeError{error.code, place});
  }
  if (trap.errorCode < firstStartUpFailure) {
    const ConsoleSetup& setup = consoleSetup();
    if (trap.errorCode != 0 && setup.inputIsConsole && setup.outputIsConsole) keyPrompt();
    restoreScreenAtEnd();
  }
  stopConsole();
  flushStandardOutput();
  throw ProgramEnd{exitCode};
}

}  // namespace

void keyPromptPause() {
  for (int outer = 0; outer < 200; ++outer) {
    volatile float step = 1;
    while (step <= 1000) step = step + 1;
  }
}

std::string fatalReportText(const RuntimeError& error) {
  std::string report = lineEndBytes;
  report += errorText(error.code);
  if (error.code < firstStartUpFailure) {
    report += messageText(inMessage);
    report += messageText(lineMessage);
    report += "0";
    report += messageText(ofMessage);
    report += messageText(moduleMessage);
    report += moduleName;
    report += messageText(atAddressMessage);
    report += addressText(error.place);
  }
  report += lineEndBytes;
  return report;
}

void endProgram(CallSite site) {
  errorTrap().errorCode = 0;
  endSequence(0, codePlaceOf(site));
}

void fatalReport(const RuntimeError& error) {
  ErrorTrap& trap = errorTrap();
  trap.errorCode = error.code;
  trap.errorLocation = error.place;
  trap.handlerActive = true;
  writeConsoleDirect(fatalReportText(error));
  endSequence(1, error.place);
}

void breakProgram() {
  errorTrap().errorCode = breakCode;
  writeConsoleDirect(messageText(breakCode));
  endSequence(0, {});
}

void startUpFailure(std::uint16_t code) {
  errorTrap().errorCode = code;
  writeConsoleDirect(fatalReportText(RuntimeError{code, {}}));
  endSequence(1, {});
}
