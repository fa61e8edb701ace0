#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.hpp"

// The VT/xterm control sequences that the program writes to the terminal, each spelled in
// terminalSequences.cpp only; the appenders add one to a frame, the fixed ones are bytes that a
// signal handler can write as they stand. (What terminals send is the key decoder's table.)

// The cursor styles of DECSCUSR: the terminal's own default, a steady block, a steady underline.
constexpr int terminalDefaultCursor = 0;
constexpr int blockCursor = 2;
constexpr int underlineCursor = 4;

// CUP: the cursor to a row and a column, counted from 1; the defaults of 1 are left out.
void appendCursorPosition(std::string& out, int row, int column);

// CUF: the cursor `count` columns right.
void appendCursorForward(std::string& out, int count);

// The bytes of appendCursorForward's sequence for `count`, to weigh it against resending cells.
int cursorForwardLength(int count);

// EL: erases from the cursor to the end of its line.
void appendEraseToLineEnd(std::string& out);

// ECH: erases `count` cells from the cursor on, which stays where it is.
void appendEraseCharacters(std::string& out, int count);

// ED 2: erases the whole screen; the cursor stays where it is.
void appendEraseScreen(std::string& out);

// DECSTBM: rows top..bottom scroll; the cursor goes home.
void appendScrollRegion(std::string& out, int top, int bottom);

// DECSTBM without rows: the whole screen scrolls again.
void appendFullScrollRegion(std::string& out);

// DECTCEM: the cursor shown or hidden.
void appendCursorVisible(std::string& out, bool visible);

// DECSCUSR: the cursor in one of the styles above. Only for a terminal that takes it: to others it
// means nothing, or shows as text.
void appendCursorStyle(std::string& out, int style);

// SGR 0: plain attributes for what is written and erased from now on.
void appendPlainAttributes(std::string& out);

// DSR 6: asks the terminal where its cursor stands; it answers with a cursor position report.
std::string_view cursorPositionQuery();

// The full scroll region with the cursor kept where it stands (DECSC, DECSTBM, DECRC): what a
// terminal is given back in from a signal handler.
std::string_view fullScrollRegionKeepingCursor();

// appendCursorVisible's sequence for a visible cursor, as fixed bytes.
std::string_view visibleCursor();

// appendCursorStyle's sequence for terminalDefaultCursor, as fixed bytes.
std::string_view defaultCursorStyle();

// The text of a field of an operating system command (a title, a notification): the code page
// 437 text in UTF-8 with every control character (C0, DEL, C1) left out, each ';' made ',' when
// `semicolonsReplaced` (where ';' would end the field), and cut to at most `byteLimit` bytes at the
// end of a character. No byte of the result can begin or end a sequence.
std::string sequenceFieldText(const Text& dosText, std::size_t byteLimit, bool semicolonsReplaced);

// OSC 2: the window title. `title` is a field's text (sequenceFieldText).
void appendWindowTitle(std::string& out, std::string_view title);

// XTWINOPS 22 ; 0 and 23 ; 0: the window and icon titles saved on the terminal's title stack, and
// put back from it, as fixed bytes (a signal handler writes the second).
std::string_view saveTitle();
std::string_view restoreTitle();

// OSC 9 (ended by BEL): a desktop notification of the text, a field's text that does not begin
// with a digit (OSC 9 ; 4 is a progress report to some terminals).
void appendNotification9(std::string& out, std::string_view text);

// OSC 777 ; notify: a desktop notification with a title and a body, fields' texts without ';';
// ended by ST, or by BEL where the sequence travels inside another that ST would end.
void appendNotification777(std::string& out, std::string_view title, std::string_view body,
                           bool endedByBel);

// A sequence passed through tmux to the terminal that tmux runs in: DCS "tmux;", the sequence
// with each ESC doubled, ST. tmux passes it on only with its allow-passthrough option on.
void appendTmuxPassthrough(std::string& out, std::string_view sequence);

// A sequence passed through GNU screen to the terminal that screen runs in: DCS, the sequence
// (which must hold no ST: a BEL ends its own), ST.
void appendScreenPassthrough(std::string& out, std::string_view sequence);
