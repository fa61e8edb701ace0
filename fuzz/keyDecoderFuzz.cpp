// Feeds arbitrary terminal input, cut into reads at arbitrary places, through the key decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include "console/keyDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where reads end and whether a cursor report is expected.
  unsigned cuts = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder decoder;
  decoder.expectCursorReport = (cuts & 0x80) != 0;
  std::deque<BiosKey> keys;
  std::optional<CursorReport> report;
  std::size_t step = (cuts & 0x0F) + 1;
  while (!input.empty()) {
    std::string_view chunk = input.substr(0, step);
    input.remove_prefix(chunk.size());
    decodeKeys(decoder, chunk, (cuts & 0x40) != 0, keys, report);
    // A decoder that never settles would keep unbounded bytes pending.
    if (decoder.pending.size() > 64) std::abort();
  }
  decodeKeys(decoder, {}, true, keys, report);
  if (!decoder.pending.empty()) std::abort();
  return 0;
}
