/*
 * Maps error codes to fixed texts through one constant table. messageText searches it for the
 * exact code, and errorText builds on that, moving ordinary errors into their range and replacing
 * a missing text. The returned pointers refer to string literals, so they stay valid throughout
 * the program and must not be freed.
 */
#include "system/messageTable.hpp"

#include "system/runtimeError.hpp"

namespace {

struct Message {
  std::uint16_t code;
  const char* text;
};

// The search takes the first match, so a code entered twice would show its earlier text. The
// report's pieces carry their own blanks, as in " in " and "line ".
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
    {startDirectoryOnNoDrive, "The start directory lies on no drive (see TARNWICK_DRIVE_C)"},
};

}  // namespace

// A linear search; an unknown code gives null, which the caller must handle.
const char* messageText(std::uint16_t code) {
  for (const Message& message : messages) {
    if (message.code == code) return message.text;
  }
  return nullptr;
}

// Codes up to 255 are shifted by 0x1000: 11 becomes 0x100B, "Division by zero". Larger codes are
// looked up unchanged. The fallback is itself a table entry, so removing it would let null
// through.
const char* errorText(std::uint16_t code) {
  if (code <= 255) {
    const char* text = messageText(static_cast<std::uint16_t>(0x1000 + code));
    return text != nullptr ? text : messageText(unprintableMessage);
  }
  const char* text = messageText(code);
  return text != nullptr ? text : messageText(unprintableMessage);
}
