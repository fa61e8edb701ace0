// Applies a sequence of keys to a line editor and checks each step against a plain model of the
// editing table: the same line, position, mode and outcome. Beside the model it checks what must
// always hold: a line of at most 255 characters, a position within it, Enter and the break keys
// leaving the line as it is, and a refused key leaving the line and the position as they are.
//
// Input: a flag byte (bit 0: character keys that follow one another are typed as one group, as
// the line input takes keys that already wait, up to 16), then the keys: a byte 0 and the next
// byte stand for an extended key (NUL and a scan code that the keyboard reports, or NUL NUL for
// the break key), any other byte for the one-character key of that code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/lineEditor.hpp"

namespace {

constexpr std::size_t groupSize = 16;

void fail(const char* what, std::size_t step) {
  std::fprintf(stderr, "fault: line editor: %s (key %zu)\n", what, step + 1);
  std::abort();
}

// The extended keys that reach the editor: the break key and the scan codes that the keyboard
// reports. Any other scan code is dropped before a line sees it.
bool isReportedScanCode(unsigned s) {
  return s == 0 || s == 3 || (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
         (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
         (s >= 79 && s <= 140);
}

// The editing table, written out plainly.

enum class Outcome { changed, refused, accepted, breakKey };  // changed: edited or ignored

struct Model {
  std::string line;
  std::size_t position = 0;
  bool insertMode = false;
};

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isLineCharacter(const std::string& key) {
  if (key.size() != 1) return false;
  auto code = static_cast<unsigned char>(key[0]);
  static const std::string controls = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  return code >= 32 || (code != 0 && controls.find(static_cast<char>(code)) != std::string::npos);
}

Outcome typeInto(Model& m, const std::string& characters) {
  std::string line = m.line;
  if (m.insertMode) {
    line.insert(m.position, characters);
  } else {
    std::size_t end = m.position + characters.size();
    if (line.size() < end) line.resize(end);
    std::copy(characters.begin(), characters.end(),
              line.begin() + static_cast<std::ptrdiff_t>(m.position));
  }
  if (line.size() > 255) return Outcome::refused;
  m.line = line;
  m.position += characters.size();
  return Outcome::changed;
}

// The key's action: a character code for a one-character key, 256 and the scan code for an
// extended one.
Outcome modelKey(Model& m, const std::string& key) {
  if (isLineCharacter(key)) return typeInto(m, key);
  unsigned code = key.size() == 1 ? static_cast<unsigned char>(key[0])
                                  : 256 + static_cast<unsigned char>(key[1]);
  auto scan = [](unsigned s) { return 256 + s; };
  auto modeOff = [&] { m.insertMode = false; };
  std::size_t& at = m.position;
  const std::string& line = m.line;
  if (code == 13) {
    modeOff();
    return Outcome::accepted;
  }
  if (code == 27 || code == 21) {
    modeOff();
    m.line.clear();
    at = 0;
  } else if (code == scan(117) || code == 5) {
    modeOff();
    m.line.resize(at);
  } else if (code == 8) {
    if (at > 0) {
      m.line.erase(--at, 1);
    } else if (!line.empty()) {
      m.line.erase(0, 1);
    }
  } else if (code == scan(83)) {
    if (at < line.size()) m.line.erase(at, 1);
  } else if (code == scan(75) || code == 29) {
    modeOff();
    if (at > 0) --at;
  } else if (code == scan(77) || code == 28) {
    modeOff();
    if (at == line.size()) return typeInto(m, " ");
    ++at;
  } else if (code == scan(71) || code == 11) {
    modeOff();
    at = 0;
  } else if (code == scan(79) || code == 14) {
    modeOff();
    at = line.size();
  } else if (code == scan(115) || code == 2) {
    modeOff();
    while (at > 0 && !isWordCharacter(line[at - 1])) --at;
    while (at > 0 && isWordCharacter(line[at - 1])) --at;
  } else if (code == scan(116) || code == 6) {
    modeOff();
    while (at < line.size() && isWordCharacter(line[at])) ++at;
    while (at < line.size() && !isWordCharacter(line[at])) ++at;
  } else if (code == scan(82) || code == 18) {
    m.insertMode = !m.insertMode;
  } else if (code == 9) {
    return typeInto(m, std::string(8 - at % 8, ' '));
  } else if (code == 10) {
    modeOff();
  } else if (code == 3 || code == scan(0)) {
    modeOff();
    at = line.size();
    return Outcome::breakKey;
  } else if ((code >= scan(59) && code <= scan(68)) || code == scan(133) || code == scan(134) ||
             code == 20) {
    // ignored without a beep
  } else {
    return Outcome::refused;  // every other key that reaches a line
  }
  return Outcome::changed;
}

Outcome outcomeOf(EditOutcome outcome) {
  switch (outcome) {
    case EditOutcome::refused: return Outcome::refused;
    case EditOutcome::accepted: return Outcome::accepted;
    case EditOutcome::breakKey: return Outcome::breakKey;
    case EditOutcome::edited:
    case EditOutcome::ignored: break;
  }
  return Outcome::changed;
}

void check(const LineEditor& before, const LineEditor& after, EditOutcome outcome,
           const Model& model, Outcome expected, std::size_t step) {
  if (after.line.size() > maxLineLength) fail("a line longer than 255", step);
  if (after.position > after.line.size()) fail("a position outside the line", step);
  if (outcome == EditOutcome::accepted && after.line != before.line)
    fail("Enter changes the line", step);
  if (outcome == EditOutcome::breakKey &&
      (after.line != before.line || after.position != after.line.size())) {
    fail("a break key that does not leave the position at the end of the line", step);
  }
  if (outcome == EditOutcome::refused &&
      (after.line != before.line || after.position != before.position)) {
    fail("a refused key changes the line", step);
  }
  if (outcomeOf(outcome) != expected) fail("an outcome other than the model's", step);
  if (after.line != model.line || after.position != model.position ||
      after.insertMode != model.insertMode) {
    fail("a state other than the model's", step);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool grouped = (data[0] & 1) != 0;
  LineEditor editor;
  Model model;
  std::size_t step = 0;
  for (std::size_t at = 1; at < size; ++step) {
    // The next key, or the next group of character keys.
    KeyCode key;
    if (data[at] == 0) {
      if (at + 1 == size) break;
      key = KeyCode{'\0', static_cast<char>(data[at + 1])};
      at += 2;
      if (!isReportedScanCode(data[at - 1])) continue;
    } else {
      key = KeyCode(1, static_cast<char>(data[at++]));
    }
    if (isTypedCharacter(key) != isLineCharacter(key))
      fail("a character key other than the model's", step);
    LineEditor before = editor;
    EditOutcome outcome;
    Outcome expected;
    if (grouped && isTypedCharacter(key)) {
      Text group = key;
      while (group.size() < groupSize && at < size && data[at] != 0 &&
             isTypedCharacter(KeyCode(1, static_cast<char>(data[at])))) {
        group += static_cast<char>(data[at++]);
      }
      outcome = typeCharacters(editor, group);
      expected = typeInto(model, group);
    } else {
      outcome = applyKey(editor, key);
      expected = modelKey(model, key);
    }
    check(before, editor, outcome, model, expected, step);
    if (outcome == EditOutcome::accepted || outcome == EditOutcome::breakKey) {
      // The entry is over; the next keys go into a new one, as after a refused line.
      editor = LineEditor{};
      model = Model{};
    }
  }
  return 0;
}
