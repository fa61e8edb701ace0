/*
 * Writes bytes straight to the two standard descriptors, unbuffered, until none are left or a
 * write fails.
 */
#include "interpreter/interpreterOutput.hpp"

#include <cerrno>
#include <unistd.h>

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    // A signal before any byte was written is no failure.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // After a short write, the rest goes next.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void writeOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }
void writeError(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }
