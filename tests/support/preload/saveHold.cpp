// Preloaded into the timer by tests that act while a save is under way. SAVE_HOLD_AT names the
// step at which the first save of the process stops:
//   write    the first write of data to the temporary file (nothing written yet),
//   fsync    the sync of the temporary file (all data written, none synced),
//   rename   the rename of the temporary file over the old one (data synced),
//   dirsync  the sync of the directory after the rename (the new file in place).
// There the library creates the file "reached" in SAVE_HOLD_FOLDER and waits for one byte on the
// FIFO "release" beside it; then the step goes on. With SAVE_EMPTY_WRITE set instead, the first
// write of data to the temporary file takes nothing: it returns 0, with errno left at EINTR, as an
// interrupted call before it may leave it. Every other call passes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool held = false;     // only the first matching step of a process is held
bool emptied = false;  // only the first write of a process takes nothing

bool holdsAt(const char* step) {
  const char* wanted = getenv("SAVE_HOLD_AT");
  return !held && wanted != nullptr && strcmp(wanted, step) == 0;
}

bool isTemporaryName(const char* path) {
  static constexpr char suffix[] = ".tarnwick-new";
  std::size_t length = strlen(path);
  return length >= sizeof suffix - 1 && strcmp(path + length - (sizeof suffix - 1), suffix) == 0;
}

bool isTemporaryFile(int file) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", file);
  char target[4096];
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0) return false;
  target[length] = 0;
  return isTemporaryName(target);
}

bool isDirectory(int file) {
  struct stat status {};
  return fstat(file, &status) == 0 && S_ISDIR(status.st_mode);
}

// Tells the test that the step is reached and waits until it lets the step go on. Signals that
// interrupt the wait do not end it.
void hold() {
  held = true;
  int savedErrno = errno;
  const char* folder = getenv("SAVE_HOLD_FOLDER");
  if (folder != nullptr) {
    char path[4096];
    snprintf(path, sizeof path, "%s/reached", folder);
    int marker = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) close(marker);
    snprintf(path, sizeof path, "%s/release", folder);
    int release = -1;
    while ((release = open(path, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {}
    if (release >= 0) {
      char byte = 0;
      while (read(release, &byte, 1) < 0 && errno == EINTR) {}
      close(release);
    }
  }
  errno = savedErrno;
}

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int file, const void* bytes, size_t size) {
  static auto real = nextDefinition<ssize_t (*)(int, const void*, size_t)>("write");
  if (holdsAt("write") && isTemporaryFile(file)) hold();
  if (!emptied && size > 0 && getenv("SAVE_EMPTY_WRITE") != nullptr && isTemporaryFile(file)) {
    emptied = true;
    errno = EINTR;
    return 0;
  }
  return real(file, bytes, size);
}

extern "C" int fsync(int file) {
  static auto real = nextDefinition<int (*)(int)>("fsync");
  if (holdsAt("fsync") && isTemporaryFile(file)) hold();
  if (holdsAt("dirsync") && isDirectory(file)) hold();
  return real(file);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static auto real = nextDefinition<int (*)(const char*, const char*)>("rename");
  if (holdsAt("rename") && isTemporaryName(from)) hold();
  return real(from, to);
}
