// The terminal's type: what TERM's terminfo description says about it, read once at start: whether
// it can show the screen at all, and which of the optional sequences it takes; and the terminal
// client (tmux, GNU screen) that the program runs inside.

#include "console/terminalType.hpp"

#include <string_view>
#include <utility>

// Last: terminfo's header defines every capability's name as a macro.
#include <term.h>

namespace {

// Families whose members take the cursor shape, as "xterm" or "xterm-256color" name them. The Linux
// console is none: it ignores a CSI with an intermediate byte.
constexpr std::string_view shapeFamilies[] = {"xterm", "tmux", "screen", "vte"};

// Families known to have the window title and its stack. GNU screen has neither stack nor OSC 2
// title; tmux has both.
constexpr std::string_view titleStackFamilies[] = {"xterm", "tmux", "vte"};

constexpr std::string_view tmuxFamilies[] = {"tmux", "screen"};
constexpr std::string_view screenFamilies[] = {"screen"};

template <std::size_t count>
bool inFamily(std::string_view name, const std::string_view (&families)[count]) {
  for (std::string_view family : families) {
    if (name.substr(0, family.size()) != family) continue;
    if (name.size() == family.size() || name[family.size()] == '-' || name[family.size()] == '.')
      return true;
  }
  return false;
}

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// A string capability of the loaded description (absent, cancelled and unknown names are none).
bool hasCapability(const char* capability) {
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

TerminalType refused(std::string refusal) {
  return TerminalType{false, false, std::move(refusal), false, false, false};
}

// What a description lacks that the screen needs; empty when it has it all.
std::string missingForScreen() {
  bool addressing = hasCapability("cup");
  bool clearing = hasCapability("clear");
  if (addressing && clearing) return {};
  if (!addressing && !clearing) return "no cursor addressing and no clear";
  return addressing ? "no clear" : "no cursor addressing";
}

}  // namespace

TerminalClient terminalClientOf(const char* term, const char* tmux, const char* sty) {
  std::string_view name = term == nullptr ? "" : term;
  if (isSet(tmux) && inFamily(name, tmuxFamilies)) return TerminalClient::tmux;
  if (isSet(sty) && inFamily(name, screenFamilies)) return TerminalClient::screen;
  return TerminalClient::none;
}

TerminalType terminalTypeOf(const char* name, TerminalClient client) {
  if (name == nullptr) return refused("TERM is not set: the screen needs a terminal type");
  if (*name == '\0') return refused("TERM is empty: the screen needs a terminal type");
  std::string setting = std::string("TERM=") + name;
  if (std::string_view(name) == "dumb")
    return refused(setting + ": a dumb terminal cannot show the screen");

  // No descriptor: the description is only read. setupterm refuses a hardcopy type but loads it
  // all the same; a type without a description (or a generic one) loads nothing.
  int status = 0;  // given, so that setupterm reports instead of printing and exiting
  setupterm(name, -1, &status);
  TerminalType type;
  type.takesCursorShape = inFamily(name, shapeFamilies);
  type.takesTitleStack = inFamily(name, titleStackFamilies) || client == TerminalClient::tmux;
  type.client = client;
  if (cur_term == nullptr) return type;
  std::string missing = missingForScreen();
  if (tigetflag("hc") > 0) {
    type = refused(setting + ": a hardcopy terminal cannot show the screen");
  } else if (!missing.empty()) {
    type = refused(setting + ": the terminal has " + missing + ", which the screen needs");
  } else {
    type.takesCursorShape = type.takesCursorShape || hasCapability("Ss");
    type.erasesCharacters = hasCapability("ech");
    type.erasesToLineEnd = hasCapability("el");
    type.hidesCursor = hasCapability("civis") && hasCapability("cnorm");
  }
  del_curterm(cur_term);
  return type;
}
