// How the program ends: every end (endProgram, the fatal report, the break, a start-up failure,
// unreadable input) is thrown as a ProgramEnd for the program's entry to take, and here are the
// texts that the end shows: the fatal report with its message and code place, "*Break*", the key
// prompt and the failure's line for standard error.

#include "base/programEnd.hpp"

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

constexpr std::uint16_t keyPromptMessage = 0x8007;
constexpr std::uint16_t inMessage = 0x8008;
constexpr std::uint16_t ofMessage = 0x8009;
constexpr std::uint16_t lineMessage = 0x800A;
constexpr std::uint16_t moduleMessage = 0x800B;
constexpr std::uint16_t atAddressMessage = 0x800C;
constexpr std::uint16_t unprintableMessage = 0x10FF;

constexpr Message messages[] = {
    {0x1000 + illegalFunctionCall, "Illegal function call"},
    {0x1000 + overflowError, "Overflow"},
    {0x1000 + outOfMemory, "Out of memory"},
    {0x1000 + 11, "Division by zero"},
    {0x1000 + outOfStringSpace, "Out of string space"},
    {0x1000 + deviceTimeout, "Device timeout"},
    {0x1000 + deviceFault, "Device fault"},
    {0x1000 + outOfPaper, "Out of paper"},
    {0x1000 + badFileNameOrNumber, "Bad file name or number"},
    {0x1000 + fileNotFound, "File not found"},
    {0x1000 + badFileMode, "Bad file mode"},
    {0x1000 + fileAlreadyOpen, "File already open"},
    {0x1000 + deviceIoError, "Device I/O error"},
    {0x1000 + diskFull, "Disk full"},
    {0x1000 + inputPastEndOfFile, "Input past end of file"},
    {0x1000 + tooManyFiles, "Too many files"},
    {0x1000 + deviceUnavailable, "Device unavailable"},
    {0x1000 + permissionDenied, "Permission denied"},
    {0x1000 + diskNotReady, "Disk not ready"},
    {0x1000 + diskMediaError, "Disk-media error"},
    {0x1000 + pathFileAccessError, "Path/File access error"},
    {0x1000 + pathNotFound, "Path not found"},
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
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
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
  const char* text = messageText(code <= 255 ? static_cast<std::uint16_t>(0x1000 + code) : code);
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

void fatalReport(const RuntimeError& error) { throw ProgramEnd{error.code, error.place, 1, {}}; }

void breakProgram() { throw ProgramEnd{breakCode, {}, 0, {}}; }

void startUpFailure(const std::string& what) { throw ProgramEnd{startUpFailureCode, {}, 1, what}; }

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

std::string startUpFailureText(const ProgramEnd& end, const char* program) {
  if (end.failure.empty()) return {};
  return std::string(program) + ": " + end.failure + "\n";
}

const char* keyPromptText() { return messageText(keyPromptMessage); }
