// How the program ends: every end (endProgram, the fatal report, the break, a start-up failure,
// unreadable input) is thrown as a ProgramEnd for the program's entry to take, and here are the
// texts that the end shows: the fatal report with its message and code place, "*Break*", the key
// prompt and the failure's line for standard error.

#include "base/programEnd.hpp"

#include <sys/auxv.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

#include "base/text.hpp"

namespace {

// The texts that the end shows, by code: an ordinary error n has the text of 1000h + n, or
// "Unprintable error" when it has none; the fatal conditions and the report's pieces have codes of
// their own.
struct Message {
  std::uint16_t code;
  const char* text;
};

// The code of the text of ordinary error n.
constexpr std::uint16_t ordinaryMessage(std::uint16_t error) {
  constexpr std::uint16_t ordinaryMessages = 0x1000;
  return static_cast<std::uint16_t>(ordinaryMessages + error);
}

constexpr std::uint16_t keyPromptMessage = 0x8007;
constexpr std::uint16_t inMessage = 0x8008;
constexpr std::uint16_t ofMessage = 0x8009;
constexpr std::uint16_t lineMessage = 0x800A;
constexpr std::uint16_t moduleMessage = 0x800B;
constexpr std::uint16_t atAddressMessage = 0x800C;
constexpr std::uint16_t unprintableMessage = 0x10FF;

constexpr Message messages[] = {
    {ordinaryMessage(illegalFunctionCall), "Illegal function call"},
    {ordinaryMessage(overflowError), "Overflow"},
    {ordinaryMessage(outOfMemory), "Out of memory"},
    {ordinaryMessage(divisionByZero), "Division by zero"},
    {ordinaryMessage(outOfStringSpace), "Out of string space"},
    {ordinaryMessage(deviceTimeout), "Device timeout"},
    {ordinaryMessage(deviceFault), "Device fault"},
    {ordinaryMessage(outOfPaper), "Out of paper"},
    {ordinaryMessage(badFileNameOrNumber), "Bad file name or number"},
    {ordinaryMessage(fileNotFound), "File not found"},
    {ordinaryMessage(badFileMode), "Bad file mode"},
    {ordinaryMessage(fileAlreadyOpen), "File already open"},
    {ordinaryMessage(deviceIoError), "Device I/O error"},
    {ordinaryMessage(diskFull), "Disk full"},
    {ordinaryMessage(inputPastEndOfFile), "Input past end of file"},
    {ordinaryMessage(tooManyFiles), "Too many files"},
    {ordinaryMessage(deviceUnavailable), "Device unavailable"},
    {ordinaryMessage(permissionDenied), "Permission denied"},
    {ordinaryMessage(diskNotReady), "Disk not ready"},
    {ordinaryMessage(diskMediaError), "Disk-media error"},
    {ordinaryMessage(pathFileAccessError), "Path/File access error"},
    {ordinaryMessage(pathNotFound), "Path not found"},
    {unprintableMessage, "Unprintable error"},
    {keyPromptMessage, "Hit any key to return to system"},
    {inMessage, " in "},
    {ofMessage, " of "},
    {lineMessage, "line "},
    {moduleMessage, "module "},
    {atAddressMessage, " at address "},
    {breakCode, "*Break*"},
    {stringSpaceCorrupt, "String space corrupt"},
    {outOfStackSpace, "Out of stack space"},
    {firstStartUpFailure, "Requires DOS 2.10 or later"},
    {startUpOutOfMemory, "Out of memory"},
    {memoryArenaDamaged, "DOS memory-arena error"},
    {farHeapCorrupt, "Far heap corrupt"},
};

// The module name that the fatal report prints.
constexpr const char* moduleName = "TARNWIK1";

const char* messageText(std::uint16_t code) {
  for (const Message& message : messages) {
    if (message.code == code) return message.text;
  }
  return nullptr;
}

// The report's text for a code: an ordinary error's message, or the fatal condition's.
const char* errorText(std::uint16_t code) {
  const char* text = messageText(code <= 255 ? ordinaryMessage(code) : code);
  return text != nullptr ? text : messageText(unprintableMessage);
}

// "SSSS:OOOO": four and four upper-case hexadecimal digits.
std::string addressText(CodePlace place) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", unsigned{place.segment}, unsigned{place.offset});
  return text;
}

}  // namespace

void endProgram(CallSite site) { throw ProgramEnd{0, codePlaceOf(site), 0, {}}; }

void endProgramBySignal(int signal, int exitCode, CallSite site) {
  throw ProgramEnd{0, codePlaceOf(site), exitCode, {}, signal};
}

void fatalReport(const RuntimeError& error) { throw ProgramEnd{error.code, error.place, 1, {}}; }

void breakProgram() { throw ProgramEnd{breakCode, {}, 0, {}}; }

void startUpFailure(const std::string& what) { throw ProgramEnd{startUpFailureCode, {}, 1, what}; }

void refusePrivilegedStart() {
  if (getauxval(AT_SECURE) != 0 || getuid() != geteuid() || getgid() != getegid())
    startUpFailure("refusing to run set-user-ID or set-group-ID");
}

// nohup gives the timer a write-only standard input; the timer needs a terminal that stays.
std::string unreadableInputText(int error) {
  return std::string("standard input: ") + std::strerror(error) +
         " (to keep the timer running after you log out, start it in tmux or screen)";
}

void unreadableInput(int error, CallSite site) {
  throw ProgramEnd{0, codePlaceOf(site), 1, unreadableInputText(error)};
}

std::string endReportText(const ProgramEnd& end) {
  if (end.code == 0 || end.code == startUpFailureCode) return {};
  if (end.code == breakCode) return messageText(breakCode);
  std::string report = lineEndBytes;
  report += errorText(end.code);
  if (end.code < firstStartUpFailure) {
    report += messageText(inMessage);
    report += messageText(lineMessage);
    report += "0";
    report += messageText(ofMessage);
    report += messageText(moduleMessage);
    report += moduleName;
    report += messageText(atAddressMessage);
    report += addressText(end.place);
  }
  report += lineEndBytes;
  return report;
}

const char* errorMessage(std::uint16_t code) { return errorText(code); }

std::string startUpFailureText(const ProgramEnd& end, const char* program) {
  if (end.failure.empty()) return {};
  return std::string(program) + ": " + end.failure + "\n";
}

const char* keyPromptText() { return messageText(keyPromptMessage); }
