#pragma once
#include <cstdint>
#include <source_location>

// The error numbers that the services raise, and the codes of the fatal conditions that no
// handler sees.
enum ErrorCode : std::uint16_t {
  illegalFunctionCall = 5,
  overflowError = 6,
  outOfMemory = 7,
  divisionByZero = 11,  // never raised here; its text is in the report's table
  outOfStringSpace = 14,
  deviceTimeout = 24,
  deviceFault = 25,
  outOfPaper = 27,
  badFileNameOrNumber = 52,
  fileNotFound = 53,
  badFileMode = 54,
  fileAlreadyOpen = 55,
  deviceIoError = 57,
  diskFull = 61,
  inputPastEndOfFile = 62,
  tooManyFiles = 67,
  deviceUnavailable = 68,
  permissionDenied = 70,
  diskNotReady = 71,
  diskMediaError = 72,
  pathFileAccessError = 75,
  pathNotFound = 76,

  breakCode = 0x800D,
  stringSpaceCorrupt = 0x9000,
  outOfStackSpace = 0x9007,
  firstStartUpFailure = 0x9800,
  startUpOutOfMemory = 0x9802,
  memoryArenaDamaged = 0x9803,  // these two never arise here: the host resizes no memory
  farHeapCorrupt = 0x9804,
  startUpFailureCode = 0x9810,  // what is wrong goes with the end
};

// Where the program's code called a service. Services take it as a defaulted last argument, so
// that a failure can name the statement that made the call.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// The same, for a compiler whose standard library lacks std::source_location (clang 14 with
// libstdc++ 12): the builtins that it is made of.
struct CallSite {
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return CallSite{file, line};
  }
  constexpr const char* file_name() const { return file; }
  constexpr unsigned line() const { return lineNumber; }
  const char* file = "";
  unsigned lineNumber = 0;
};
#endif

// A place in the program's code, as the fatal report prints it: a number for the source file as
// the segment and the line as the offset. The same build gives the same place for the same call.
struct CodePlace {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool operator==(const CodePlace&) const = default;
};

// The place of a call: a 16-bit digest of its source file's base name and its line.
CodePlace codePlaceOf(const CallSite& site);

// A failure of a service: the error's code and the place of the program's call that failed.
// Services throw it; the outermost service call fills in the place and hands it to the error
// trap, which enters the handler or ends the program with the fatal report.
struct RuntimeError {
  std::uint16_t code = 0;
  CodePlace place{};
};

// Raises the error from inside a service.
[[noreturn]] void throwError(std::uint16_t code);
