/*
 * Converts between code page 437 and UTF-8 byte by byte, with ASCII passing unchanged both ways;
 * the way back gives nothing as soon as one character fails.
 */
#include "interpreter/hostText.hpp"

#include "console/cp437.hpp"

std::string hostTextOf(const Text& dosText) {
  std::string host;
  for (char c : dosText) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 128) {
      host.push_back(c);
    } else {
      appendUtf8(glyphOf(code), host);
    }
  }
  return host;
}

std::optional<Text> dosTextOf(const std::string& hostText) {
  Text dos;
  std::size_t at = 0;
  while (at < hostText.size()) {
    auto lead = static_cast<unsigned char>(hostText[at]);
    if (lead < 128) {
      dos.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > hostText.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte: for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29
    // gives U+00E9.
    char32_t glyph = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      auto next = static_cast<unsigned char>(hostText[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      glyph = glyph << 6 | (next & 0x3F);
    }
    std::optional<std::uint8_t> code = codeOfGlyph(glyph);
    // A glyph whose code is below 128 is refused, since hostTextOf would write that code as plain
    // ASCII.
    if (!code || *code < 128) return std::nullopt;
    dos.push_back(static_cast<char>(*code));
    at += length;
  }
  return dos;
}
