// A service's failure as it is raised (throwError), and the place of the program's call that the
// fatal report names: a digest of the call's source file and its line.

#include "base/runtimeError.hpp"

#include <string_view>

CodePlace codePlaceOf(const CallSite& site) {
  // The segment is a 16-bit FNV-1a digest of the file's base name, so that it does not depend on
  // the folder the build ran in.
  std::string_view file = site.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : file) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return CodePlace{static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu)),
                   static_cast<std::uint16_t>(site.line() & 0xFFFFu)};
}

void throwError(std::uint16_t code) { throw RuntimeError{code, {}}; }
