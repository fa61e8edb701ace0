#pragma once
#include <string>

// What the terminal's type (TERM) tells of it, from its terminfo description: whether it can show
// the screen, and which of the sequences that frames are made of it takes besides cursor
// addressing: the cursor shape (DECSCUSR), erasing a run of cells (ech), erasing to the line's end
// (el), hiding and showing the cursor (civis and cnorm). The default is a VT/xterm terminal, which
// takes them all.
struct TerminalType {
  bool showsScreen = true;
  bool takesCursorShape = true;
  std::string refusal;  // why it cannot show the screen: "TERM=dumb: a dumb terminal cannot ..."
  bool erasesCharacters = true;
  bool erasesToLineEnd = true;
  bool hidesCursor = true;
};

// The type named by `name` (the value of TERM; null when it is not set). It cannot show the screen
// when the name is missing, empty or "dumb", or when its description is a hardcopy terminal's or
// lacks cursor addressing or clear. A type without an installed description is taken as
// VT/xterm-compatible, with every sequence. The cursor shape goes to xterm and its relatives,
// tmux, screen and VTE, and to every type whose description names the sequence (Ss); not to the
// Linux console, which has a shape sequence of its own. The description is only read: nothing is
// written to a terminal, and no setting is changed.
TerminalType terminalTypeOf(const char* name);
