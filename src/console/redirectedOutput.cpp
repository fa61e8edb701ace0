#include "console/redirectedOutput.hpp"

#include <algorithm>
#include <string_view>

#include "console/consoleOutput.hpp"
#include "console/textScreen.hpp"

namespace {

constexpr int columnCountLimit = 1 << 20;  // only the comparison with the row width matters

void streamLineEnd() {
  writeStandardOutput("\r\n");
  theScreen().outputColumn = 0;
}

void streamBytes(std::string_view bytes) {
  writeStandardOutput(bytes);
  int& column = theScreen().outputColumn;
  column = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(column) + bytes.size(), columnCountLimit));
}

bool isLineEnd(char code) { return code == 10 || code == 13; }

}  // namespace

void writeTextToStream(const Text& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    auto run = static_cast<std::size_t>(std::find_if(rest.begin(), rest.end(), isLineEnd) - rest.begin());
    if (run > 0) streamBytes(rest.substr(0, run));
    if (run == rest.size()) break;
    streamLineEnd();
    rest.remove_prefix(run + 1);
  }
}

// The controls other than the line ends (bell, tab, cursor moves, clearing) have no meaning in a
// byte stream of their own: they are written unchanged and count as a column, like any other byte.
void writeCodeToStream(std::uint8_t code) {
  if (code == 10 || code == 13) {
    streamLineEnd();
    return;
  }
  char byte = static_cast<char>(code);
  streamBytes(std::string_view(&byte, 1));
}

void printToStream(const Text& text) {
  if (text.empty()) return;
  int column = theScreen().outputColumn;
  int left = std::max(0, theScreen().screenColumns - column);
  if (text.size() > static_cast<std::size_t>(left) && column != 0) streamLineEnd();
  writeTextToStream(text);
}
