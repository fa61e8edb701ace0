#include "console/textScreen.hpp"

// Stand-in until the screen model lands.
namespace {
TextScreen screen;
}
TextScreen& theScreen() { return screen; }
void startScreen(int, int) {}
void clearScreen() {}
void moveCursor(std::int16_t, std::int16_t, CallSite) {}
void printText(const Text&) {}
void printLine(const Text&) {}
void lineEnd() {}
void writeCharacter(std::uint8_t) {}
void writeText(const Text&) {}
void soundBell() {}
void showCursor(CursorShape) {}
void hideCursor() {}
void takeOverCursor() {}
void restoreScreenAtEnd() {}
void noteDirectLineEnd() {}
