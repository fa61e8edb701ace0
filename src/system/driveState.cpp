/*
 * Turns a drive table and its run token into one text and back, and merges a returned table into
 * the caller's. The decoder takes the parts off the front of the text in the order in which the
 * encoder wrote them, and gives nothing at the first deviation. takeOverDriveState relies on that
 * decoding and changes the caller's table only after every check has passed.
 */
#include "system/driveState.hpp"

#include <charconv>
#include <cstddef>

namespace {

// "TDRV1 <token> <current drive letter> " and then each drive's root and current directory as
// "<length>:<bytes>,", from A: to Z:.
constexpr std::string_view magic = "TDRV1 ";
// Bounds what takeField accepts, which also keeps its length + 2 from overflowing.
constexpr std::size_t maxFieldLength = 1 << 16;

// "SUB" becomes "3:SUB," and an empty field "0:,". As the length comes first, the bytes may
// themselves hold colons and commas.
void appendField(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += ',';
}

bool takeField(std::string_view& text, std::string& field) {
  std::size_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc{} || end == text.data() || length > maxFieldLength) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  // For "3:SUB,0:," the length is 3, the colon is at 0 and the comma at 4; five bytes then go,
  // leaving "0:,". The size is tested first so that both indexes lie inside the text.
  if (text.size() < length + 2 || text[0] != ':' || text[length + 1] != ',') return false;
  field.assign(text.substr(1, length));
  text.remove_prefix(length + 2);
  return field.find('\0') == std::string::npos;
}

bool isTokenCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// "" or names joined by "/", none empty, "." or "..": a directory below its drive's root.
bool staysBelowRoot(const std::string& directory) {
  if (directory.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = directory.find('/', start);
    // For the last name `end` is npos, and substr cuts the oversized count to what is left. A
    // trailing "/" thus yields an empty name and is refused.
    std::string_view name = std::string_view(directory).substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::string encodeDriveState(const DriveState& state) {
  std::string out(magic);
  out += state.token;
  out += ' ';
  out += static_cast<char>('A' + state.table.currentDrive);
  out += ' ';
  for (std::size_t drive = 0; drive < 26; ++drive) {
    appendField(out, state.table.hostRoot[drive]);
    appendField(out, state.table.currentDirectory[drive]);
  }
  return out;
}

std::optional<DriveState> decodeDriveState(std::string_view text) {
  if (!text.starts_with(magic)) return std::nullopt;
  text.remove_prefix(magic.size());
  DriveState state;
  std::size_t tokenEnd = text.find(' ');
  // The token ends at the first space, so an empty one is refused here.
  if (tokenEnd == std::string_view::npos || tokenEnd == 0) return std::nullopt;
  for (char c : text.substr(0, tokenEnd)) {
    if (!isTokenCharacter(c)) return std::nullopt;
  }
  state.token.assign(text.substr(0, tokenEnd));
  text.remove_prefix(tokenEnd + 1);
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'Z' || text[1] != ' ') return std::nullopt;
  state.table.currentDrive = text[0] - 'A';
  text.remove_prefix(2);
  for (std::size_t drive = 0; drive < 26; ++drive) {
    if (!takeField(text, state.table.hostRoot[drive])) return std::nullopt;
    if (!takeField(text, state.table.currentDirectory[drive])) return std::nullopt;
    if (!staysBelowRoot(state.table.currentDirectory[drive])) return std::nullopt;
  }
  // Text left over behind drive Z: is refused too. The letter check above keeps currentDrive
  // within 0 to 25 for this index.
  if (!text.empty() || state.table.hostRoot[state.table.currentDrive].empty()) return std::nullopt;
  return state;
}

bool takeOverDriveState(DriveTable& table, std::string_view handedBack, const std::string& token) {
  std::optional<DriveState> state = decodeDriveState(handedBack);
  // Current directories are relative to their roots, so they are taken over only when all the
  // roots are equal.
  if (!state || state->token != token || state->table.hostRoot != table.hostRoot) return false;
  table.currentDirectory = state->table.currentDirectory;
  table.currentDrive = state->table.currentDrive;
  return true;
}
