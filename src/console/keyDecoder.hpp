#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.hpp"

// A key as the PC's keyboard gives it: a character code and a scan code. Character 0 with a scan
// code is an extended key; both 0 is the break key's code.
struct BiosKey {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  bool operator==(const BiosKey&) const = default;
};

// A key as the keyboard gives it (pollKey, waitKey) and the line editor takes it: empty for no
// key, one character for an ordinary key, NUL and the scan code for an extended key; NUL NUL from
// waitKey for the break key.
using KeyCode = Text;

// Whether a typed line takes the code as a character: the codes 32..255, and the control codes
// that are no editing command (Ctrl+A, Ctrl+D, Ctrl+O, Ctrl+P, Ctrl+Q, Ctrl+S, Ctrl+V to Ctrl+Z).
bool isCharacterInALine(std::uint8_t code);

// A scan code that no key has: what a complete escape sequence outside the table becomes, so that
// it is taken whole and dropped like any extended key outside the table.
inline constexpr std::uint8_t unknownScanCode = 0xFF;

struct CursorReport {
  int row;
  int column;
};

// Turns the bytes that the terminal sends into keys. An unfinished escape sequence or UTF-8
// character stays pending for the next bytes.
struct KeyDecoder {
  std::string pending;
  bool expectCursorReport = false;  // CSI row ; column R is a cursor position report, not a key
};

// Decodes `bytes` after what was pending. `endOfBurst` says that no more bytes follow at once, so
// that a pending lone ESC is the Esc key and a pending partial sequence is complete as it stands.
void decodeKeys(KeyDecoder& decoder, std::string_view bytes, bool endOfBurst,
                std::deque<BiosKey>& keys, std::optional<CursorReport>& report);
