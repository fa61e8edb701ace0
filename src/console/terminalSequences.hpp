#pragma once
#include <string>

// The VT/xterm control sequences that frames are made of, each spelled here only, and what they
// cost in bytes, so that the cheapest way can be chosen.
constexpr int terminalDefaultCursor = 0;
constexpr int blockCursor = 2;
constexpr int underlineCursor = 4;

void appendCursorPosition(std::string& out, int row, int column);
void appendCursorForward(std::string& out, int count);
int cursorForwardLength(int count);
void appendEraseToLineEnd(std::string& out);
void appendEraseCharacters(std::string& out, int count);
void appendScrollRegion(std::string& out, int top, int bottom);
void appendFullScrollRegion(std::string& out);
void appendCursorVisible(std::string& out, bool visible);
// Only to a terminal that takes it: to others it means nothing, or shows as text.
void appendCursorStyle(std::string& out, int style);
void appendPlainAttributes(std::string& out);
