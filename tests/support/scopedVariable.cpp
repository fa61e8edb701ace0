/*
 * Both constructors note the value found, and the destructor passes it to the same `set` that the
 * test uses.
 */
#include "support/scopedVariable.hpp"

#include <cstdlib>
#include <ctime>
#include <utility>

ScopedVariable::ScopedVariable(std::string variable) : name(std::move(variable)) {
  // getenv gives null for an unset variable; `before` then stays empty, and the destructor removes
  // the variable.
  if (const char* found = std::getenv(name.c_str())) before = found;
}

ScopedVariable::ScopedVariable(std::string variable, const std::optional<std::string>& value)
    : ScopedVariable(std::move(variable)) {
  set(value);
}

ScopedVariable::~ScopedVariable() { set(before); }

void ScopedVariable::set(const std::optional<std::string>& value) const {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
  if (name == "TZ") tzset();
}
