// The screen's writes sent where they go: to the screen model while standard output is the
// console (or the line editor's echo stands), else as a byte stream to standard output, with the
// stream's column counted for the fit check. The only bytes of the screen's writes that do not go
// through the renderer are written here.

#include "console/redirectedOutput.hpp"

#include <algorithm>
#include <string_view>

#include "console/terminal.hpp"
#include "console/textScreen.hpp"

namespace {

int column = 0;  // bytes written since the last line end
int echoes = 0;

constexpr int columnCountLimit = 1 << 20;  // only the comparison with the row width matters

bool outputOnScreen() { return consoleSetup().outputIsConsole || echoes > 0; }

void streamLineEnd() {
  writeStandardOutput(lineEndBytes);
  column = 0;
}

void streamBytes(std::string_view bytes) {
  writeStandardOutput(bytes);
  std::size_t written = static_cast<std::size_t>(column) + bytes.size();
  column = static_cast<int>(std::min<std::size_t>(written, columnCountLimit));
}

bool isLineEnd(char code) { return code == 10 || code == 13; }

void writeTextToStream(const Text& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    auto run =
        static_cast<std::size_t>(std::find_if(rest.begin(), rest.end(), isLineEnd) - rest.begin());
    if (run > 0) streamBytes(rest.substr(0, run));
    if (run == rest.size()) break;
    streamLineEnd();
    rest.remove_prefix(run + 1);
  }
}

void writeCodeToStream(std::uint8_t code) {
  if (isLineEnd(static_cast<char>(code))) {
    streamLineEnd();
    return;
  }
  char byte = static_cast<char>(code);
  streamBytes(std::string_view(&byte, 1));
}

void printToStream(const Text& text) {
  if (text.empty()) return;
  int left = std::max(0, textScreen().screenColumns - column);
  if (text.size() > static_cast<std::size_t>(left) && column != 0) streamLineEnd();
  writeTextToStream(text);
}

}  // namespace

void printText(const Text& text) {
  if (!outputOnScreen()) {
    printToStream(text);
    return;
  }
  printTextOnScreen(text);
}

void printLine(const Text& text) {
  printText(text);
  lineEnd();
}

void lineEnd() {
  if (!outputOnScreen()) {
    writeCodeToStream(13);
    return;
  }
  lineEndOnScreen();
}

void writeCharacter(std::uint8_t code) {
  if (!outputOnScreen()) {
    writeCodeToStream(code);
    return;
  }
  writeCharacterOnScreen(code);
}

void writeText(const Text& text) {
  if (!outputOnScreen()) {
    writeTextToStream(text);
    return;
  }
  writeTextOnScreen(text);
}

// On the console the model counts the bell for the next frame to ring, so that a schedule full of
// bells cannot flood the terminal; a redirected standard output gets it as a byte, in order with
// the rest.
void soundBell() {
  if (consoleSetup().outputIsConsole) {
    markBell();
    return;
  }
  writeStandardOutput("\a");
  flushStandardOutput();
}

ScreenEcho::ScreenEcho() { ++echoes; }

ScreenEcho::~ScreenEcho() { --echoes; }

void followDirectLineEnds(int count) {
  if (outputOnScreen()) {
    followDirectLineEndsOnScreen(count);
  } else if (count > 0) {
    column = 0;
  }
}

int redirectedColumn() { return column; }

void startRedirectedOutput() { column = 0; }
