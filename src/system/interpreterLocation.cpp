#include "system/interpreterLocation.hpp"

#include <filesystem>
#include <system_error>

std::string interpreterHostDirectory() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Beside the timer in a build tree; else where an install put it, relative to the timer so
    // that a moved or packaged tree still finds it.
    for (const std::filesystem::path& folder :
         {self.parent_path(), (self.parent_path() / TARNWICK_LIBEXEC_FROM_BIN).lexically_normal()}) {
      if (std::filesystem::exists(folder / interpreterFileName, error)) return folder.string();
    }
  }
  return TARNWICK_LIBEXEC_DIR;
}
