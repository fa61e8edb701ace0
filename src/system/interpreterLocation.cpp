#include "system/interpreterLocation.hpp"

#include <filesystem>
#include <system_error>

std::string interpreterHostDirectory() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path beside = self.parent_path() / interpreterFileName;
    if (std::filesystem::exists(beside, error)) return self.parent_path().string();
  }
  return TARNWICK_LIBEXEC_DIR;
}
