// Texts: the 8-bit strings of the program, joined and made from codes within the limits that raise
// errors, compared code by code, put in capitals, and read as one value by the value rule; and
// writeAll, the one loop that writes bytes to a descriptor until all are out.

#include "base/text.hpp"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include "base/errorTrap.hpp"

namespace {

bool isSpacing(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skipSpacing(const Text& text, std::size_t index) {
  while (index < text.size() && isSpacing(text[index])) ++index;
  return index;
}

}  // namespace

Text join(const Text& left, const Text& right, CallSite site) {
  return serviceCall(site, [&] {
    if (left.size() + right.size() > maxTextLength) throwError(illegalFunctionCall);
    return left + right;
  });
}

Text oneCharacter(int code, CallSite site) {
  return serviceCall(site, [&] {
    if (code < 0 || code > 255) throwError(illegalFunctionCall);
    return Text(1, static_cast<char>(code));
  });
}

Text upperCase(Text text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

ScannedValue scanTextValue(const Text& text) {
  std::size_t start = skipSpacing(text, 0);
  if (start < text.size() && text[start] == '"') {
    std::size_t closing = text.find('"', start + 1);
    if (closing == Text::npos) return ScannedValue{text.substr(start + 1), text.size()};
    return ScannedValue{text.substr(start + 1, closing - start - 1),
                        skipSpacing(text, closing + 1)};
  }
  std::size_t end = text.find(',', start);
  if (end == Text::npos) end = text.size();
  std::size_t last = end;
  while (last > start && text[last - 1] == ' ') --last;
  return ScannedValue{text.substr(start, last - start), end};
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}
