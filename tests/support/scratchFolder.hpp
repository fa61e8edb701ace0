#pragma once
#include <string>

// A fresh folder under the system's temporary directory, removed with everything in it at the end
// of the test.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string path;

  // The full host path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Writes bytes to a file, replacing it.
void writeFileBytes(const std::string& path, const std::string& bytes);

// The bytes of a file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
