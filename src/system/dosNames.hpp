#pragma once
#include <string>
#include <vector>

#include "base/text.hpp"

// A DOS path taken apart: the drive it names (0 is A:), or the current drive when it names none;
// whether it starts at the drive's root; and its names in order, "." and ".." among them. The
// names are still code page 437 bytes.
struct DosPath {
  int drive = -1;         // -1: no "X:" at the start; 26: a colon behind no letter
  bool fromRoot = false;  // begins with "\" or "/" (after the drive)
  std::vector<Text> names;
  bool valid = true;  // false: a name holds a control character or a colon, or "X:" is no letter
};

// Splits a DOS path. DOS reads a path up to its first NUL, so the rest is ignored. Empty names
// (doubled or trailing separators) are left out.
DosPath splitDosPath(const Text& path);

// The code page 437 form of a host name, as DOS shows it: a character without a code page 437
// code, and a control character, becomes "?".
Text dosNameOf(const std::string& hostName);

// The host name in capitals: the letters whose capital has a code page 437 code, as DOS would
// store the name.
std::string upperCaseName(const std::string& hostName);

// Whether two host names are the same but for the case of their letters.
bool sameNameIgnoringCase(const std::string& left, const std::string& right);

// The host path of `relative` below `root`; an empty `relative` gives the root.
std::string joinHostPath(const std::string& root, const std::string& relative);

// The host folder that holds a host name: "." for a bare name, "/" for a name in the root.
std::string hostFolderOf(const std::string& hostName);

// Whether `path` is `root` or lies below it (both absolute and canonical).
bool isInsideRoot(const std::string& path, const std::string& root);
