#pragma once
#include <string>

// The terminal client that the program runs inside, where one passes sequences on to the terminal
// that it runs in only when they come wrapped: tmux or GNU screen.
enum class TerminalClient { none, tmux, screen };

// The client as the environment tells it: tmux when TMUX is set (not empty) and TERM is of the
// tmux or the screen family ("tmux-256color", "screen"); else GNU screen when STY is set and TERM
// is of the screen family; else none. Null stands for a variable that is not set.
TerminalClient terminalClientOf(const char* term, const char* tmux, const char* sty);

// What the terminal's type (TERM) tells of it, from its terminfo description: whether it can show
// the screen, and which of the sequences that frames are made of it takes besides cursor
// addressing: the cursor shape (DECSCUSR), erasing a run of cells (ech), erasing to the line's end
// (el), hiding and showing the cursor (civis and cnorm); and whether it has both the window title
// (OSC 2) and the title stack that saves and restores it (XTWINOPS 22 and 23). The default is a
// VT/xterm terminal, which takes them all but the title.
struct TerminalType {
  bool showsScreen = true;
  bool takesCursorShape = true;
  std::string refusal;  // why it cannot show the screen: "TERM=dumb: a dumb terminal cannot ..."
  bool erasesCharacters = true;
  bool erasesToLineEnd = true;
  bool hidesCursor = true;
  bool takesTitleStack = false;
  TerminalClient client = TerminalClient::none;
};

// The type named by `name` (the value of TERM; null when it is not set). It cannot show the screen
// when the name is missing, empty or "dumb", or when its description is a hardcopy terminal's or
// lacks cursor addressing or clear. A type without an installed description is taken as
// VT/xterm-compatible, with every sequence. The cursor shape goes to xterm and its relatives,
// tmux, screen and VTE, and to every type whose description names the sequence (Ss); not to the
// Linux console, which has a shape sequence of its own. The title and its stack go only to the
// types known to have both, whatever their descriptions say (no terminfo capability names the
// stack, and tsl may be a real status line): xterm and its relatives, VTE, and tmux, which keeps
// a stack of its own for each pane, also under a screen type inside tmux (`client`). Not to GNU
// screen, the Linux console or anything else. The description is only read: nothing is written
// to a terminal, and no setting is changed.
TerminalType terminalTypeOf(const char* name, TerminalClient client = TerminalClient::none);
