// Settings of the environment that are a whole number in a range (the pace of the clock, the
// catch-up): one reading of the digits and one wording of the start-up failure for all of them.
#include "system/numberSetting.hpp"

#include <charconv>
#include <string>

#include "base/programEnd.hpp"

std::optional<unsigned> wholeNumberSetting(std::string_view variable, const char* value,
                                           unsigned largest, std::string_view unit) {
  std::string_view text = value == nullptr ? "" : value;
  if (text.empty()) return std::nullopt;
  unsigned number = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc{} || stop != end || number > largest) {
    startUpFailure(std::string(variable) + "=" + std::string(text) + ": not a whole number of " +
                   std::string(unit) + " from 0 to " + std::to_string(largest));
  }
  return number;
}
