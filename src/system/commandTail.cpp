/*
 * Packs a command into a counted, CR-ended tail, and strips that framing off again.
 */
#include "system/commandTail.hpp"

#include "system/errorTrap.hpp"

Text commandTail(const Text& command, CallSite site) {
  return serviceCall(site, [&] {
    if (command.size() > maxCommandLength) throwError(illegalFunctionCall);
    Text tail;
    if (command.empty()) {
      tail.push_back('\0');
    } else {
      // The count covers "/C " but not the CR, so it peaks at 3 + 124 = 127.
      tail.push_back(static_cast<char>(3 + command.size()));
      tail += "/C ";
      tail += command;
    }
    tail.push_back('\r');
    return tail;
  });
}

Text commandLineOf(const Text& tail) {
  // A shorter tail would make the unsigned size() - 2 wrap.
  if (tail.size() < 2) return {};
  return tail.substr(1, tail.size() - 2);
}
