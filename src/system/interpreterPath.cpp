// Where the command interpreter is: the folder that holds the project's own interpreter program,
// and the DOS path that COMSPEC names for the interpreter that runs commands. Stateless: it reads
// the environment and the timer's own place on the host, and sits below the drive table, whose
// drive Z: stands for the interpreter's folder.

#include "system/interpreterPath.hpp"

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* comspecPrefix = "COMSPEC=";
constexpr std::size_t comspecPrefixLength = 8;

}  // namespace

std::string interpreterHostDirectory() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Beside the timer in a build tree; else where an install put it, relative to the timer so
    // that a moved or packaged tree still finds it.
    for (const std::filesystem::path& folder :
         {self.parent_path(),
          (self.parent_path() / TARNWICK_LIBEXEC_FROM_BIN).lexically_normal()}) {
      if (std::filesystem::exists(folder / interpreterFileName, error)) return folder.string();
    }
  }
  return TARNWICK_LIBEXEC_DIR;
}

const char* firstComspec(char** environment) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, comspecPrefix, comspecPrefixLength) == 0) return *entry;
  }
  return nullptr;
}

Text interpreterPath(char** environment) {
  const char* found = firstComspec(environment);
  return found != nullptr ? Text(found + comspecPrefixLength) : Text("\\COMMAND.COM");
}

Text interpreterPath() { return interpreterPath(environ); }

Text ownInterpreterPath() { return upperCase(Text("Z:\\") + interpreterFileName); }
