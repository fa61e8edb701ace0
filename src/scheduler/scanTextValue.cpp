/*
 * Finds by index where the value starts and ends, then copies it out, quoted or plain.
 */
#include "scheduler/scanTextValue.hpp"

namespace {

bool isSpacing(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skipSpacing(const Text& text, std::size_t index) {
  while (index < text.size() && isSpacing(text[index])) ++index;
  return index;
}

}  // namespace

ScannedValue scanTextValue(const Text& text) {
  std::size_t start = skipSpacing(text, 0);
  if (start < text.size() && text[start] == '"') {
    std::size_t closing = text.find('"', start + 1);
    if (closing == Text::npos) return ScannedValue{text.substr(start + 1), text.size()};
    // For "a,b" ,c the closing quote is at 4: the value is a,b and the follower 6.
    return ScannedValue{text.substr(start + 1, closing - start - 1), skipSpacing(text, closing + 1)};
  }
  std::size_t end = text.find(',', start);
  if (end == Text::npos) end = text.size();
  // Only blanks are trimmed, so a trailing tab stays; the follower remains the untrimmed end.
  std::size_t last = end;
  while (last > start && text[last - 1] == ' ') --last;
  return ScannedValue{text.substr(start, last - start), end};
}
