// The rules of DOS names that need no drive table: a DOS path taken apart into its drive and
// names, host names matched and shown as DOS would (capitals, case-blind matching, "?" for a
// character without a code page 437 code), and host paths joined and compared with a drive's
// root. Nothing here looks at the host's file system.

#include "system/dosNames.hpp"

#include "base/cp437.hpp"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isValidName(const Text& name) {
  for (char c : name) {
    auto code = static_cast<unsigned char>(c);
    if (code < 32 || c == ':') return false;
  }
  return true;
}

// One character of a host name from `index` on, which moves behind it. A byte that starts no
// valid UTF-8 character stands for itself, moved out of the way of real characters.
char32_t nextCharacter(const std::string& text, std::size_t& index) {
  Utf8Character character = decodeUtf8(std::string_view(text).substr(index));
  if (character.state != Utf8Character::complete)
    return 0x110000 + static_cast<unsigned char>(text[index++]);
  index += character.length;
  return character.glyph;
}

void appendCharacter(char32_t c, std::string& out) {
  if (c >= 0x110000) {
    out += static_cast<char>(c - 0x110000);
  } else {
    appendUtf8(c, out);
  }
}

// The small letter of a capital of the scripts that code page 437 holds (Latin and Greek).
char32_t smallLetterOf(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  return c;
}

char32_t capitalOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  return c;
}

}  // namespace

DosPath splitDosPath(const Text& path) {
  DosPath result;
  Text text = path.substr(0, path.find('\0'));
  std::size_t index = 0;
  if (text.size() >= 2 && text[1] == ':') {
    char letter = upperCase(text.substr(0, 1))[0];
    bool isLetter = letter >= 'A' && letter <= 'Z';
    result.valid = isLetter;
    result.drive = isLetter ? letter - 'A' : 26;
    index = 2;
  }
  if (index < text.size() && isSeparator(text[index])) result.fromRoot = true;
  while (index < text.size()) {
    while (index < text.size() && isSeparator(text[index])) ++index;
    std::size_t start = index;
    while (index < text.size() && !isSeparator(text[index])) ++index;
    if (index > start) {
      Text name = text.substr(start, index - start);
      if (!isValidName(name)) result.valid = false;
      result.names.push_back(name);
    }
  }
  return result;
}

Text dosNameOf(const std::string& hostName) {
  Text dos = dosTextOf(hostName);
  for (char& c : dos) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return dos;
}

std::string upperCaseName(const std::string& hostName) {
  std::string upper;
  for (std::size_t index = 0; index < hostName.size();) {
    char32_t c = nextCharacter(hostName, index);
    char32_t capital = capitalOf(c);
    appendCharacter(codeOfGlyph(capital) ? capital : c, upper);
  }
  return upper;
}

bool sameNameIgnoringCase(const std::string& left, const std::string& right) {
  std::size_t l = 0;
  std::size_t r = 0;
  while (l < left.size() && r < right.size()) {
    if (smallLetterOf(nextCharacter(left, l)) != smallLetterOf(nextCharacter(right, r)))
      return false;
  }
  return l == left.size() && r == right.size();
}

std::string joinHostPath(const std::string& root, const std::string& relative) {
  if (relative.empty()) return root;
  if (!root.empty() && root.back() == '/') return root + relative;
  return root + "/" + relative;
}

std::string hostFolderOf(const std::string& hostName) {
  std::size_t slash = hostName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostName.substr(0, slash);
}

bool isInsideRoot(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}
