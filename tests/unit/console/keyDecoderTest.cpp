#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "console/keyDecoder.hpp"

void PrintTo(const BiosKey& key, std::ostream* out) {
  *out << "{" << int(key.character) << ", " << int(key.scanCode) << "}";
}

namespace {

using Keys = std::vector<BiosKey>;

constexpr BiosKey unknown{0, unknownScanCode};

BiosKey extended(std::uint8_t scanCode) { return {0, scanCode}; }
BiosKey character(std::uint8_t code) { return {code, 0}; }

struct Decoding {
  Keys keys;
  std::string pending;
  std::optional<CursorReport> report;
};

// Decodes the reads one after the other, as they would arrive from the terminal.
Decoding decodeReads(const std::vector<std::string>& reads, bool endOfBurst = false,
                     bool expectCursorReport = false) {
  KeyDecoder decoder;
  decoder.expectCursorReport = expectCursorReport;
  std::deque<BiosKey> keys;
  Decoding result;
  for (const std::string& bytes : reads) decodeKeys(decoder, bytes, false, keys, result.report);
  if (endOfBurst) decodeKeys(decoder, {}, true, keys, result.report);
  result.keys.assign(keys.begin(), keys.end());
  result.pending = decoder.pending;
  return result;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 32 || c >= 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X ", c);
      out += code;
    } else {
      out += static_cast<char>(c);
      out += ' ';
    }
  }
  return out;
}

struct Case {
  std::string bytes;
  Keys keys;
};

// Complete input: what each terminal sends for the key, and what the PC reports for it.
const std::vector<Case> completeInput = {
    // F1..F12 and their Shift, Ctrl and Alt forms (xterm, VTE, tmux)
    {"\033OP", {extended(59)}},
    {"\033OS", {extended(62)}},
    {"\033[15~", {extended(63)}},
    {"\033[21~", {extended(68)}},
    {"\033[23~", {extended(133)}},
    {"\033[24~", {extended(134)}},
    {"\033[1;2P", {extended(84)}},
    {"\033[1;5R", {extended(96)}},
    {"\033[1;3S", {extended(107)}},
    {"\033[15;5~", {extended(98)}},
    {"\033[21;3~", {extended(113)}},
    {"\033[24;2~", {extended(136)}},
    {"\033[23;5~", {extended(137)}},
    {"\033[24;3~", {extended(140)}},
    {"\033[1;6Q", {extended(95)}},   // Ctrl+Shift: Ctrl wins
    {"\033[1;7P", {extended(104)}},  // Ctrl+Alt: Alt wins
    {"\033O5P", {extended(94)}},     // the modifier in SS3, as older xterms send it
    // rxvt: VT220 numbers, F13..F20 for Shift+F3..F10, $ ^ @ endings, ESC ESC for Alt
    {"\033[11~", {extended(59)}},
    {"\033[14~", {extended(62)}},
    {"\033[25~", {extended(86)}},
    {"\033[34~", {extended(93)}},
    {"\033[11^", {extended(94)}},
    {"\033[24^", {extended(138)}},
    {"\033[23$", {extended(135)}},
    {"\033[28^", {extended(98)}},  // Ctrl+Shift+F5: Ctrl wins
    {"\033\033[11~", {extended(104)}},
    {"\033\033OP", {extended(104)}},
    // the Linux console
    {"\033[[A", {extended(59)}},
    {"\033[[E", {extended(63)}},
    {"\033[17~", {extended(64)}},
    // arrows and their modifier forms
    {"\033[A", {extended(72)}},
    {"\033OB", {extended(80)}},
    {"\033[C", {extended(77)}},
    {"\033OD", {extended(75)}},
    {"\033[1;5D", {extended(115)}},
    {"\033[1;5C", {extended(116)}},
    {"\033[5D", {extended(115)}},
    {"\033Od", {extended(115)}},
    {"\033Oc", {extended(116)}},
    {"\033[1;5A", {extended(141)}},
    {"\033Oa", {extended(141)}},
    {"\033[1;5B", {unknown}},
    {"\033[1;2A", {extended(72)}},
    {"\033[a", {extended(72)}},
    {"\033[1;3A", {unknown}},
    {"\033\033[A", {unknown}},
    // Home and End in every form, with Ctrl
    {"\033[H", {extended(71)}},
    {"\033OH", {extended(71)}},
    {"\033[1~", {extended(71)}},
    {"\033[7~", {extended(71)}},
    {"\033[F", {extended(79)}},
    {"\033OF", {extended(79)}},
    {"\033[4~", {extended(79)}},
    {"\033[8~", {extended(79)}},
    {"\033[1;5H", {extended(119)}},
    {"\033[7^", {extended(119)}},
    {"\033[1;5F", {extended(117)}},
    {"\033[4;5~", {extended(117)}},
    {"\033[8^", {extended(117)}},
    // Ins, Del, PgUp, PgDn
    {"\033[2~", {extended(82)}},
    {"\033[3~", {extended(83)}},
    {"\033[5~", {extended(73)}},
    {"\033[6~", {extended(81)}},
    {"\033[5;5~", {extended(132)}},
    {"\033[5^", {extended(132)}},
    {"\033[6;5~", {extended(118)}},
    {"\033[6^", {extended(118)}},
    {"\033[3;5~", {unknown}},
    // Shift+Tab
    {"\033[Z", {extended(15)}},
    // Alt with a letter, digit, hyphen or equals, and the Alt keys the PC drops
    {"\033q", {extended(16)}},
    {"\033Q", {extended(16)}},
    {"\033p", {extended(25)}},
    {"\033a", {extended(30)}},
    {"\033l", {extended(38)}},
    {"\033z", {extended(44)}},
    {"\033m", {extended(50)}},
    {"\0331", {extended(120)}},
    {"\0339", {extended(128)}},
    {"\0330", {extended(129)}},
    {"\033-", {extended(130)}},
    {"\033=", {extended(131)}},
    {"\033\r", {extended(28)}},
    {"\033\x7f", {extended(14)}},
    {"\033\033x", {extended(1), character('x')}},
    {"\033.", {unknown}},
    {"\033\xc3\xa9", {unknown}},
    // the application keypad
    {"\033OM", {character(13)}},
    {"\033Op", {character('0')}},
    {"\033Ok", {character('+')}},
    // plain bytes
    {"a", {character('a')}},
    {"\r", {character(13)}},
    {"\t", {character(9)}},
    {"\x01\x1a", {character(1), character(26)}},
    {"\x7f", {character(8)}},
    {"\b", {character(8)}},
    {std::string(1, '\0'), {extended(3)}},
    {"a\033[Ab", {character('a'), extended(72), character('b')}},
    // UTF-8 to code page 437; codes E0h and F0h are ordinary characters
    {"\xc3\xa9", {character(130)}},
    {"\xc2\xbd", {character(171)}},
    {"\xe2\x96\x91", {character(176)}},
    {"\xce\xb1", {character(0xE0)}},
    {"\xe2\x89\xa1", {character(0xF0)}},
    {"\xc2\xb2", {character(253)}},
    {"\xe2\x82\xac", {}},  // the euro sign has no code
    {"\xf0\x9f\x98\x80x", {character('x')}},
    {"\xff\xc3(", {character('(')}},      // bytes that are not UTF-8 are dropped
    {"\xc0\xafz", {character('z')}},      // an overlong form
    {"\xed\xa0\x80z", {character('z')}},  // a surrogate
    // sequences outside the table are taken whole
    {"\033[99~x", {unknown, character('x')}},
    {"\033[?1;2c", {unknown}},
    {"\033[<0;10;5M", {unknown}},
    {"\033[1;99A", {unknown}},
    {"\033[200~", {unknown}},
    {"\033[1\x03", {unknown, character(3)}},  // broken off by a control byte
    {"\033[1\033[B", {unknown, extended(80)}},
    {"\033O\r", {extended(24), character(13)}},
    // a run of 32 bytes without a final one is a key of its own, however long it goes on: what
    // follows is the same whether it came in the same read or in a later one
    {"\033[" + std::string(30, '1') + "~x", {unknown, character('~'), character('x')}},
    {"\033[" + std::string(29, '1') + "$~", {unknown, character('~')}},
    {"\033[1" + std::string(29, ' ') + "~", {unknown, character('~')}},
    {"\033O" + std::string(30, '>') + "P", {unknown, character('P')}},
    {"\033\033O" + std::string(30, '>') + "P", {unknown, character('P')}},
};

TEST(KeyDecoder, CompleteInputGivesThePcKeys) {
  for (const Case& c : completeInput) {
    Decoding decoded = decodeReads({c.bytes});
    EXPECT_EQ(decoded.keys, c.keys) << printable(c.bytes);
    EXPECT_EQ(decoded.pending, "") << printable(c.bytes);
  }
}

TEST(KeyDecoder, InputSplitIntoSingleBytesGivesTheSameKeys) {
  for (const Case& c : completeInput) {
    std::vector<std::string> reads;
    for (char byte : c.bytes) reads.emplace_back(1, byte);
    Decoding decoded = decodeReads(reads);
    EXPECT_EQ(decoded.keys, c.keys) << printable(c.bytes);
    EXPECT_EQ(decoded.pending, "") << printable(c.bytes);
  }
}

TEST(KeyDecoder, PartialInputWaitsForTheNextRead) {
  Decoding decoded = decodeReads({"x\033[15;"});
  EXPECT_EQ(decoded.keys, Keys{character('x')});
  EXPECT_EQ(decoded.pending, "\033[15;");
  decoded = decodeReads({"x\033[15;", "5~"});
  EXPECT_EQ(decoded.keys, (Keys{character('x'), extended(98)}));
  decoded = decodeReads({"\xe2\x96", "\x91"});
  EXPECT_EQ(decoded.keys, Keys{character(176)});
  decoded = decodeReads({"\033"});
  EXPECT_EQ(decoded.keys, Keys{});
  EXPECT_EQ(decoded.pending, "\033");
}

TEST(KeyDecoder, TheEndOfABurstTakesWhatWaitsAsItStands) {
  const std::vector<Case> cases = {
      {"\033", {character(27)}}, {"a\033", {character('a'), character(27)}},
      {"\033O", {extended(24)}}, {"\033\033", {extended(1)}},
      {"\033[", {unknown}},      {"\033[1;", {unknown}},
      {"\033\033[1", {unknown}}, {"\xe2\x96", {}},
  };
  for (const Case& c : cases) {
    Decoding decoded = decodeReads({c.bytes}, true);
    EXPECT_EQ(decoded.keys, c.keys) << printable(c.bytes);
    EXPECT_EQ(decoded.pending, "") << printable(c.bytes);
  }
}

TEST(KeyDecoder, AnEndlessSequenceDoesNotGrowThePendingBytes) {
  KeyDecoder decoder;
  std::deque<BiosKey> keys;
  std::optional<CursorReport> report;
  decodeKeys(decoder, "\033[", false, keys, report);
  for (int i = 0; i < 200; ++i) {
    decodeKeys(decoder, "1", false, keys, report);
    ASSERT_LE(decoder.pending.size(), 64u);
  }
  EXPECT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), unknown);
}

TEST(KeyDecoder, CursorReportsWhenOneIsExpected) {
  Decoding decoded = decodeReads({"a\033[12;34Rb"}, false, true);
  EXPECT_EQ(decoded.keys, (Keys{character('a'), character('b')}));
  ASSERT_TRUE(decoded.report);
  EXPECT_EQ(decoded.report->row, 12);
  EXPECT_EQ(decoded.report->column, 34);

  // Without the expectation the same form is Shift+F3.
  decoded = decodeReads({"\033[1;2R"});
  EXPECT_EQ(decoded.keys, Keys{extended(86)});
  EXPECT_FALSE(decoded.report);

  // One report answers the question; the next such sequence is a key again.
  decoded = decodeReads({"\033[1;1R\033[1;2R"}, false, true);
  EXPECT_EQ(decoded.keys, Keys{extended(86)});
  ASSERT_TRUE(decoded.report);
  EXPECT_EQ(decoded.report->column, 1);

  // An Esc typed just before the report stays a key of its own.
  decoded = decodeReads({"\033", "\033[5;1R"}, false, true);
  EXPECT_EQ(decoded.keys, Keys{character(27)});
  ASSERT_TRUE(decoded.report);
  EXPECT_EQ(decoded.report->row, 5);

  // A row or a column of 0 is no position, nor is a report in DEC's private form (the answer to
  // another question, whose marker is no digit): that sequence is no report, and the next one is.
  for (const char* noPosition : {"\033[0;5R", "\033[5;0R", "\033[?5;10R"}) {
    SCOPED_TRACE(printable(noPosition));
    decoded = decodeReads({std::string(noPosition) + "\033[3;4R"}, false, true);
    EXPECT_EQ(decoded.keys.size(), 1u);
    ASSERT_TRUE(decoded.report);
    EXPECT_EQ(decoded.report->row, 3);
    EXPECT_EQ(decoded.report->column, 4);
  }
}

}  // namespace

namespace {

// The UTF-8 form of the PC's symbol for a code.
std::string symbolOf(std::uint8_t code) {
  std::string bytes;
  appendUtf8(glyphOf(code), bytes);
  return bytes;
}

}  // namespace

TEST(KeyDecoder, SymbolsTypedAsUtf8AreCharactersNeverControlKeys) {
  // The codes below 32 that a typed line takes as characters; every other one is a command there.
  const std::vector<std::uint8_t> typedInLine = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
  for (std::uint8_t code = 1; code < 32; ++code) {
    bool typed = std::find(typedInLine.begin(), typedInLine.end(), code) != typedInLine.end();
    std::string symbol = symbolOf(code);
    Decoding decoded = decodeReads({symbol + "x"});
    Keys expected = typed ? Keys{character(code), character('x')} : Keys{character('x')};
    EXPECT_EQ(decoded.keys, expected)
        << "the symbol of code " << int(code) << ": " << printable(symbol);
    // The control byte itself stays the key of its code.
    EXPECT_EQ(decodeReads({std::string(1, static_cast<char>(code))}, true).keys,
              Keys{character(code)});
  }
  // The house, 127, is a symbol of the line too.
  EXPECT_EQ(decodeReads({symbolOf(127)}).keys, Keys{character(127)});
}
