// The PC character set: each code page 437 code's glyph in Unicode, the way back from Unicode, the
// one strict UTF-8 decoder, and the conversion of DOS texts to host text and back, so that every
// byte the program shows or hands to the host goes through one table.

#include "base/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Turns code page 437 codes into Unicode and back, with this one array as the source for both
// directions: glyphOf indexes it, and codeOfGlyph searches a sorted copy that reverseTable builds
// at its first use. hostTextOf sends each code from 128 up through glyphOf and appendUtf8;
// dosTextOf cuts its input into characters with decodeUtf8 and sends those from 128 up through
// codeOfGlyph. Both text conversions pass values below 128 around the table, so a line feed stays
// a control and does not become the symbol that stands here at code 10.
constexpr std::array<char32_t, 256> glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The glyphs of codes 1..255 sorted by glyph, for the way back.
struct ReverseTable {
  // Code 0 is left out because its glyph is the same blank as that of code 32, so each glyph
  // occurs once here.
  std::array<std::pair<char32_t, std::uint8_t>, 255> entries{};
  ReverseTable() {
    for (unsigned code = 1; code < 256; ++code)
      entries[code - 1] = {glyphs[code], static_cast<std::uint8_t>(code)};
    // Pairs compare by glyph first, which gives the order that the binary search in codeOfGlyph
    // relies on.
    std::sort(entries.begin(), entries.end());
  }
};

const ReverseTable& reverseTable() {
  static const ReverseTable table;
  return table;
}

}  // namespace

char32_t glyphOf(std::uint8_t code) { return glyphs[code]; }

std::optional<std::uint8_t> codeOfGlyph(char32_t glyph) {
  // These characters are their own codes. U+007F thus gives 127, as does the house U+2302 through
  // the table, while controls below 32 are not in the table and give no code.
  if (glyph < 128 && glyph >= 32) return static_cast<std::uint8_t>(glyph);
  const auto& entries = reverseTable().entries;
  // The probe carries code 0, lower than every stored code, so it lands on the entry of an equal
  // glyph and not past it: U+00E9 finds the entry with code 0x82.
  auto found =
      std::lower_bound(entries.begin(), entries.end(), std::pair<char32_t, std::uint8_t>{glyph, 0});
  // For a missing glyph the search stops at the next larger one (U+20AC stops at U+2190), hence
  // the test for equality.
  if (found == entries.end() || found->first != glyph) return std::nullopt;
  return found->second;
}

// Expects a Unicode scalar value, as every glyph of the table is.
void appendUtf8(char32_t glyph, std::string& out) {
  auto c = static_cast<std::uint32_t>(glyph);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2551, the glyph of code 0xBA, becomes E2 95 91.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The bytes must not be empty, since the first is read at once; dosTextOf calls it only while text
// remains.
Utf8Character decodeUtf8(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {Utf8Character::complete, 1, lead};
  std::size_t length = 0;
  char32_t glyph = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are no leads, because they could only begin overlong forms of characters below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    glyph = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    glyph = lead & 0x0Fu;
    // After E0 a lower second byte would be an overlong form; after ED a higher one would give a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    glyph = lead & 0x07u;
    // Likewise F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t at = 1; at < length; ++at) {
    // Reached only when the bytes so far fit: E2 95 alone is incomplete, whereas E2 41 is invalid.
    if (at == bytes.size()) return {Utf8Character::incomplete, at, 0};
    auto next = static_cast<unsigned char>(bytes[at]);
    if (next < low || next > high) return {};
    // The narrowed range holds for the second byte only; later ones may be any continuation byte.
    low = 0x80;
    high = 0xBF;
    glyph = (glyph << 6) | (next & 0x3Fu);
  }
  return {Utf8Character::complete, length, glyph};
}

std::string hostTextOf(const Text& dosText) {
  std::string host;
  for (char c : dosText) {
    // A plain char may be signed, so without the cast codes from 128 up could compare as negative.
    auto code = static_cast<std::uint8_t>(c);
    if (code < 128) {
      host.push_back(c);
    } else {
      appendUtf8(glyphOf(code), host);
    }
  }
  return host;
}

Text dosTextOf(std::string_view hostText, bool* exact) {
  Text dos;
  bool allMapped = true;
  while (!hostText.empty()) {
    Utf8Character character = decodeUtf8(hostText);
    std::optional<std::uint8_t> code;
    // ASCII skips codeOfGlyph, which has no code for controls and would turn line ends into "?".
    if (character.state == Utf8Character::complete) {
      code = character.glyph < 128
                 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(character.glyph))
                 : codeOfGlyph(character.glyph);
    }
    if (!code) allMapped = false;
    dos.push_back(code ? static_cast<char>(*code) : '?');
    hostText.remove_prefix(character.state == Utf8Character::complete ? character.length : 1);
  }
  // An empty text counts as exact.
  if (exact != nullptr) *exact = allMapped;
  return dos;
}
