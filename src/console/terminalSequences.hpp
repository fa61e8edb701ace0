#pragma once
#include <cstdint>
#include <string>

// The VT/xterm control sequences that the renderer sends, appended to a frame's bytes, and what
// they cost in bytes, so that the renderer can choose the cheapest way.

void appendCursorPosition(std::string& out, int row, int column);  // CUP
void appendCursorForward(std::string& out, int count);             // CUF
void appendEraseToLineEnd(std::string& out);                       // EL
void appendEraseCharacters(std::string& out, int count);           // ECH, the cursor stays
void appendScrollRegion(std::string& out, int top, int bottom);    // DECSTBM
void appendFullScrollRegion(std::string& out);                     // DECSTBM reset; homes the cursor
void appendCursorVisible(std::string& out, bool visible);          // DECTCEM
void appendCursorStyle(std::string& out, int style);               // DECSCUSR
void appendPlainAttributes(std::string& out);                      // SGR 0

inline constexpr int terminalDefaultCursor = 0;
inline constexpr int blockCursor = 2;
inline constexpr int underlineCursor = 4;

int cursorPositionLength(int row, int column);
int cursorForwardLength(int count);

// The UTF-8 bytes of the glyph of a code page 437 code; code 0 is a blank.
struct GlyphBytes {
  std::uint8_t length = 0;
  char bytes[4] = {};
};
const GlyphBytes& glyphBytes(std::uint8_t code);

inline void appendGlyph(std::string& out, std::uint8_t code) {
  const GlyphBytes& glyph = glyphBytes(code);
  out.append(glyph.bytes, glyph.length);
}
