// Feeds arbitrary schedule text through the cleaning of a title's or a notification's field and
// compares it with a plain model of the rule: each code page 437 code but the controls, in
// UTF-8, ';' made ',' where asked, whole characters while they fit in the limit. The field must
// hold no control (C0, DEL, C1), be valid UTF-8 and keep to the limit.
//
// Input: a flag byte (bit 0: ';' is replaced), a byte for the limit, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "console/terminalSequences.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "fault: sequence field: %s\n", what);
  std::abort();
}

std::string modelField(std::string_view text, std::size_t limit, bool semicolonsReplaced) {
  std::string field;
  for (char c : text) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 0x20 || code == 0x7F) continue;
    std::string character;
    if (semicolonsReplaced && c == ';') {
      character = ",";
    } else {
      appendUtf8(glyphOf(code), character);
    }
    if (field.size() + character.size() > limit) return field;
    field += character;
  }
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  bool semicolonsReplaced = (data[0] & 1) != 0;
  std::size_t limit = data[1];
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string field = sequenceFieldText(Text(text), limit, semicolonsReplaced);
  if (field != modelField(text, limit, semicolonsReplaced)) fail("differs from the model");
  if (field.size() > limit) fail("longer than the limit");
  for (std::string_view rest = field; !rest.empty();) {
    Utf8Character character = decodeUtf8(rest);
    if (character.state != Utf8Character::complete) fail("not valid UTF-8");
    char32_t glyph = character.glyph;
    if (glyph < 0x20 || glyph == 0x7F || (glyph >= 0x80 && glyph <= 0x9F)) fail("a control");
    if (semicolonsReplaced && glyph == ';') fail("a ';' in a field that ends at one");
    rest.remove_prefix(character.length);
  }
  return 0;
}
