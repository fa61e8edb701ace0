#pragma once
#include <optional>
#include <string>

// An environment variable of the test's own process, set or removed for as long as the object
// stands; afterwards it is as it was, "not set" included. The C library reads TZ only at tzset(),
// so a change of TZ is followed by one, here and at the end.
class ScopedVariable {
 public:
  // Remembers the variable and sets it to `value`, or removes it (nullopt).
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  // Remembers the variable as it is, for the test to change (set) and the end to put back.
  explicit ScopedVariable(std::string name);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  // Sets the variable anew while the object stands; nullopt removes it.
  void set(const std::optional<std::string>& value) const;

 private:
  std::string name;
  std::optional<std::string> before;
};
