#pragma once
#include <cstdint>

#include "base/text.hpp"

// Where the screen's writes go. While standard output is the console, or a ScreenEcho stands,
// printText, printLine, lineEnd, writeCharacter and writeText act on the screen model by its rules
// (textScreen); otherwise their codes go to standard output as bytes, each unchanged except that a
// line end (10 or 13) is written as 13 10, and the model stays as it was. The byte stream keeps
// its own column, the bytes written since its last line end, for printText's fit check.

// Writes the text as writeText does, but first ends the line when the text does not fit in the
// rest of the row and the cursor does not stand on column 1 (on redirected output: when it does
// not fit in the row's width after the bytes written since the last line end).
void printText(const Text& text);

// printText, then lineEnd.
void printLine(const Text& text);

// The cursor to column 1 of the next row (lineEndOnScreen); on redirected output the bytes 13 10.
void lineEnd();

// One code by the screen's rule (writeCharacterOnScreen). On redirected output the controls other
// than the line ends (bell, tab, cursor moves, clearing) have no meaning of their own: they are
// written unchanged and count as a column, like any other byte.
void writeCharacter(std::uint8_t code);

// The codes of the text, each as writeCharacter writes it, wherever the cursor stands.
void writeText(const Text& text);

// On the console the bell is counted for the next frame (markBell); on redirected output it is the
// byte 7, written at once.
void soundBell();

// The line editor's echo: while one stands, writing goes to the screen even when standard output
// is redirected, as typing shows where it is typed.
struct ScreenEcho {
  ScreenEcho();
  ~ScreenEcho();
  ScreenEcho(const ScreenEcho&) = delete;
  ScreenEcho& operator=(const ScreenEcho&) = delete;
};

// Output went straight to standard output, past the model (writeConsoleDirect), with `count` line
// ends: the model's cursor moves down a row for each, or on redirected output the column count of
// printText starts afresh.
void followDirectLineEnds(int count);

// The bytes written to redirected output since its last line end.
int redirectedColumn();

// Redirected output as the program starts: nothing written yet.
void startRedirectedOutput();
