#pragma once
#include <cstdint>
#include <source_location>
#include <string>

// Where the program's code called a service. Services take it as a defaulted last argument, so
// that a failure can name the statement that made the call.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// The same, for a compiler whose standard library lacks std::source_location (clang 14 with
// libstdc++ 12): the builtins that it is made of.
struct CallSite {
  static constexpr CallSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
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

CodePlace codePlaceOf(const CallSite& site);

// "SSSS:OOOO": four and four upper-case hexadecimal digits.
std::string addressText(CodePlace place);
