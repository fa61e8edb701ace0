#pragma once
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// How many descriptors the process holds open. The same count before and after an operation
// means that the operation left none open, wherever the kernel numbered them.
inline int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The files below the folder (a path prefix) that this process holds open, one entry per
// descriptor.
inline std::vector<std::string> filesOpenBelow(const std::string& folder) {
  std::vector<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failure;
    std::string target = std::filesystem::read_symlink(entry.path(), failure).string();
    if (!failure && target.starts_with(folder)) open.push_back(target);
  }
  return open;
}
