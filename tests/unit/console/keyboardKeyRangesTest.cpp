// The ranges of the keys that the keyboard reports: the first and last key of every range of
// reported scan codes and their neighbours, and the range of the modifier parameters, with those
// that no terminal sends.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "console/keyboard.hpp"
#include "support/keyboardOnPty.hpp"

namespace {

KeyCode extended(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }

struct KeyCase {
  const char* key;
  std::string bytes;
  KeyCode reported;  // empty: the key is dropped
};

class KeyboardKeyRanges : public KeyboardOnPty {
 protected:
  // Each key typed with an "x" behind it: the key gives what it reports (or nothing), and is
  // taken whole, so that the "x" comes next.
  void expectKeys(std::span<const KeyCase> cases) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.key);
      type(c.bytes + "x");
      EXPECT_EQ(pollKey(), c.reported);
      EXPECT_EQ(pollKey(), "x") << "the key is taken whole";
    }
  }
};

}  // namespace

TEST_F(KeyboardKeyRanges, EachRangeOfReportedScanCodesHoldsItsFirstAndLastKeyOnly) {
  const KeyCase cases[] = {
      {"Alt+Esc (1)", "\033\033", {}},
      {"Ctrl+2 (3)", std::string(1, '\0'), extended(3)},
      {"Alt+Backspace (14)", "\033\x7f", {}},
      {"Shift+Tab (15)", "\033[Z", extended(15)},
      {"Alt+Q (16)", "\033q", extended(16)},
      {"Alt+P (25)", "\033p", extended(25)},
      {"Alt+Enter (28)", "\033\r", {}},
      {"Alt+A (30)", "\033a", extended(30)},
      {"Alt+L (38)", "\033l", extended(38)},
      {"Alt+Z (44)", "\033z", extended(44)},
      {"Alt+M (50)", "\033m", extended(50)},
      {"F1 (59)", "\033OP", extended(59)},
      {"F10 (68)", "\033[21~", extended(68)},
      {"Home (71)", "\033[H", extended(71)},
      {"PgUp (73)", "\033[5~", extended(73)},
      {"Left (75)", "\033[D", extended(75)},
      {"Right (77)", "\033[C", extended(77)},
      {"End (79)", "\033[F", extended(79)},
      {"Del (83)", "\033[3~", extended(83)},
      {"Shift+F1 (84)", "\033[1;2P", extended(84)},
      {"Alt+F10 (113)", "\033[21;3~", extended(113)},
      {"Ctrl+Left (115)", "\033[1;5D", extended(115)},
      {"Alt+1 (120)", "\0331", extended(120)},
      {"Alt+equals (131)", "\033=", extended(131)},
      {"Ctrl+PgUp (132)", "\033[5;5~", extended(132)},
      {"F11 (133)", "\033[23~", extended(133)},
      {"Alt+F12 (140)", "\033[24;3~", extended(140)},
      {"Ctrl+Up (141)", "\033[1;5A", {}},
  };
  expectKeys(cases);
}

TEST_F(KeyboardKeyRanges, AModifierParameterIsOneAndTheModifiersOrNoKey) {
  const KeyCase cases[] = {
      {"Up, modifier 1", "\033[1;1A", extended(72)},
      {"Up, modifier 0", "\033[1;0A", {}},
      {"Up, modifier alone 0", "\033[0A", {}},
      {"PgUp, modifier 1", "\033[5;1~", extended(73)},
      {"PgUp, modifier 0", "\033[5;0~", {}},
      {"F1, modifier 0", "\033O0P", {}},
      {"F4 with Ctrl and Alt, modifier 7", "\033[1;7S", extended(107)},
      {"F4, modifier 16", "\033[1;16S", extended(107)},
      {"F4, modifier 17", "\033[1;17S", {}},
  };
  expectKeys(cases);
}
