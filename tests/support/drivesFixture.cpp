/*
 * Mounts a tmpfs inside a forked child before running the test body there.
 */
#include "support/drivesFixture.hpp"

#include <sched.h>
#include <sys/mount.h>

int inChildWithTmpfs(const std::string& folder, const char* options,
                     const std::function<int()>& body) {
  return inChild([&] {
    if (unshare(CLONE_NEWNS) != 0) return childCannotMount;
    // Without private propagation, the new mount could spread back to the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return childCannotMount;
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) return childCannotMount;
    return body();
  });
}
