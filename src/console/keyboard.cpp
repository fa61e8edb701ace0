#include "console/keyboard.hpp"

// Stand-in until the keyboard lands.
KeyCode pollKey() { return {}; }
KeyCode waitKey() { return "\r"; }
KeyCode takeWaitingKey() { return {}; }
void discardTypeAhead() {}
void waitAnyKey() {}
std::optional<unsigned char> readInputByte() { return std::nullopt; }
std::optional<CursorReport> askCursorPosition() { return std::nullopt; }
void resetKeyboard() {}
