#pragma once
#include <string>

// What the terminal's type (TERM) tells of it, from its terminfo description: whether it can show
// the screen, and whether it takes the cursor-shape sequence (DECSCUSR). The default is a VT/xterm
// terminal, which takes both.
struct TerminalType {
  bool showsScreen = true;
  bool takesCursorShape = true;
  std::string refusal;  // why it cannot show the screen: "TERM=dumb: a dumb terminal cannot ..."
};

// The type named by `name` (the value of TERM; null when it is not set). It cannot show the screen
// when the name is missing, empty or "dumb", or when its description is a hardcopy terminal's or
// lacks cursor addressing or clear. A type without an installed description is taken as
// VT/xterm-compatible. The cursor shape goes to xterm and its relatives, tmux, screen, VTE and the
// Linux console, and to every type whose description names the sequence (Ss). The description is
// only read: nothing is written to a terminal, and no setting is changed.
TerminalType terminalTypeOf(const char* name);
