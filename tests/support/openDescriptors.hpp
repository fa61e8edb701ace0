#pragma once
#include <filesystem>

// How many descriptors the process holds open. The same count before and after an operation
// means that the operation left none open, wherever the kernel numbered them.
inline int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}
