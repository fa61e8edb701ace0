// Feeds arbitrary terminal input through the key decoder, cut into reads at arbitrary places, and
// checks that the cuts change nothing: the keys and the cursor report are those of each burst
// decoded in one piece. Only the end of a burst may end a sequence early, and it is the same in
// every decoding here. What waits between reads stays short, and nothing waits after a burst. A
// burst without ESC gives the keys of a plain model of the rule for text.
//
// Input: a flag byte (bit 7: a cursor report is expected; bit 6: the bytes come in several
// bursts), four bytes that seed the places of the cuts, then the terminal's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "base/cp437.hpp"
#include "console/keyDecoder.hpp"

namespace {

// Bytes that may wait for the rest of a sequence: far more than the longest key sequence.
constexpr std::size_t pendingBound = 64;

void fail(const char* what) {
  std::fprintf(stderr, "fault: key decoder: %s\n", what);
  std::abort();
}

// A small generator of cut places, so that one input stands for one fixed set of cuts.
struct Cuts {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // 1..limit, short lengths more often than long ones.
  std::size_t length(std::size_t limit) {
    std::uint32_t r = next();
    std::size_t cap = (r & 3) == 0 ? limit : 4;
    return 1 + (r >> 2) % cap;
  }
};

struct Decoding {
  KeyDecoder decoder;
  std::deque<BiosKey> keys;
  std::optional<CursorReport> report;

  void feed(std::string_view bytes, bool endOfBurst) {
    std::optional<CursorReport> got;
    decodeKeys(decoder, bytes, endOfBurst, keys, got);
    if (got) {
      if (report) fail("a second cursor report without a request");
      report = got;
    }
    if (endOfBurst && !decoder.pending.empty()) fail("bytes pending after the end of a burst");
    if (decoder.pending.size() > pendingBound) fail("pending input grows without bound");
  }
};

// Whether a code page 437 code that arrives as a UTF-8 character is a key: the codes that a typed
// line takes as characters. The others below 32 are editing commands or the break there.
bool isSymbolKey(std::uint8_t code) {
  switch (code) {
    case 0: return false;
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return true;
    default: return code >= 32;
  }
}

// The keys of a burst of text without ESC: each byte below 80h is its key (0 is Ctrl+2, 7Fh
// Backspace); a UTF-8 character is its code where that is a key; anything else is dropped.
std::deque<BiosKey> modelKeys(std::string_view burst) {
  std::deque<BiosKey> keys;
  while (!burst.empty()) {
    auto byte = static_cast<unsigned char>(burst[0]);
    if (byte < 0x80) {
      keys.push_back(byte == 0 ? BiosKey{0, 3} : byte == 0x7F ? BiosKey{8, 0} : BiosKey{byte, 0});
      burst.remove_prefix(1);
      continue;
    }
    Utf8Character character = decodeUtf8(burst);
    if (character.state == Utf8Character::incomplete) break;  // cut off by the end of the burst
    if (character.state == Utf8Character::complete) {
      std::optional<std::uint8_t> code = codeOfGlyph(character.glyph);
      if (code && isSymbolKey(*code)) keys.push_back({*code, 0});
    }
    burst.remove_prefix(character.length);
  }
  return keys;
}

// The bursts decoded one piece each; a burst of text gives the model's keys.
Decoding whole(const std::vector<std::string_view>& bursts, bool expectReport) {
  Decoding d;
  d.decoder.expectCursorReport = expectReport;
  for (std::string_view burst : bursts) {
    std::size_t before = d.keys.size();
    d.feed(burst, true);
    if (burst.find('\x1b') != std::string_view::npos) continue;
    std::deque<BiosKey> decoded(d.keys.begin() + static_cast<std::ptrdiff_t>(before), d.keys.end());
    if (decoded != modelKeys(burst)) fail("text gives other keys than the model of its rule");
  }
  return d;
}

// Each burst cut into reads of the lengths that `cutLength` gives, then ended as the keyboard
// ends a burst: a decode of no bytes.
template <class CutLength>
Decoding cut(const std::vector<std::string_view>& bursts, bool expectReport, CutLength cutLength) {
  Decoding d;
  d.decoder.expectCursorReport = expectReport;
  for (std::string_view burst : bursts) {
    while (!burst.empty()) {
      std::string_view chunk = burst.substr(0, cutLength());
      burst.remove_prefix(chunk.size());
      d.feed(chunk, false);
    }
    d.feed({}, true);
  }
  return d;
}

bool sameReport(const std::optional<CursorReport>& a, const std::optional<CursorReport>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->row == b->row && a->column == b->column);
}

void checkKeys(const Decoding& d) {
  for (const BiosKey& key : d.keys) {
    // {0, 0} is the break key's code, which only a signal may put into the buffer.
    if (key.character == 0 && key.scanCode == 0) fail("a key with both codes 0");
    if (key.character != 0 && key.scanCode != 0) fail("a character key with a scan code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  bool expectReport = (data[0] & 0x80) != 0;
  bool severalBursts = (data[0] & 0x40) != 0;
  Cuts cuts{(std::uint32_t{data[1]} << 24 | std::uint32_t{data[2]} << 16 |
             std::uint32_t{data[3]} << 8 | std::uint32_t{data[4]}) |
            1u};
  std::string_view input(reinterpret_cast<const char*>(data + 5), size - 5);

  std::vector<std::string_view> bursts;
  while (!input.empty()) {
    std::size_t length = severalBursts ? cuts.length(64) : input.size();
    bursts.push_back(input.substr(0, length));
    input.remove_prefix(bursts.back().size());
  }

  Decoding reference = whole(bursts, expectReport);
  Decoding byByte = cut(bursts, expectReport, [] { return std::size_t{1}; });
  Decoding byCuts = cut(bursts, expectReport, [&] { return cuts.length(48); });
  checkKeys(reference);
  if (byByte.keys != reference.keys || !sameReport(byByte.report, reference.report)) {
    fail("reads of one byte give other keys than the whole burst");
  }
  if (byCuts.keys != reference.keys || !sameReport(byCuts.report, reference.report)) {
    fail("reads cut at other places give other keys than the whole burst");
  }
  return 0;
}
