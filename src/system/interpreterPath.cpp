#include "system/interpreterPath.hpp"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "system/interpreterLocation.hpp"
#include "system/runCommand.hpp"

namespace {

constexpr const char* comspecPrefix = "COMSPEC=";
constexpr std::size_t comspecPrefixLength = 8;

const char* firstComspec(char** environment) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, comspecPrefix, comspecPrefixLength) == 0) return *entry;
  }
  return nullptr;
}

}  // namespace

Text interpreterPath(char** environment) {
  const char* found = firstComspec(environment);
  return found != nullptr ? Text(found + comspecPrefixLength) : Text("\\COMMAND.COM");
}

Text interpreterPath() { return interpreterPath(environ); }

Text ownInterpreterPath() {
  Text path = "Z:\\";
  for (const char* name = interpreterFileName; *name != '\0'; ++name) {
    char letter = *name;
    path.push_back(letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter);
  }
  return path;
}

void provideComspec() {
  if (firstComspec(environ) == nullptr) setenv("COMSPEC", ownInterpreterPath().c_str(), 1);
}
