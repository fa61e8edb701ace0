// The record of runs that TARNWICK_LOG asks for: the user's own regular file, opened at start
// without a wait and through the user's and root's links only, and each happening written as one
// JSON line with one write. Before each line the path is looked at again, so that a rotated log is
// followed to the file that the path names now (opened by the same rules); a line that goes out
// in part is cut off again, so that the file holds whole lines only. Schedule fields are code
// page 437 and go in as UTF-8; a line that cannot be written is counted and the count goes with
// the next line that can.
#include "system/runLog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/cp437.hpp"
#include "base/signals.hpp"
#include "system/drives.hpp"
#include "system/fileTrust.hpp"

namespace {

using Record = nlohmann::ordered_json;

constexpr const char* logVariable = "TARNWICK_LOG";

struct RunLog {
  std::string path;  // empty: nothing is recorded
  int fd = -1;  // the file that the path named at the last line; -1 when it could not be opened
  unsigned lost = 0;
  bool lineCut = false;  // the last line went out in part: the next one starts on a line of its own
};

RunLog runLog;

bool recording() { return !runLog.path.empty(); }

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The file that the path names now, opened again when a rotation renamed, removed or replaced the
// one open: its length, or none when no file can be written there (the line is then lost).
std::optional<off_t> followPath() {
  struct stat opened {};
  struct stat named {};
  if (runLog.fd != -1 && fstat(runLog.fd, &opened) == 0 && stat(runLog.path.c_str(), &named) == 0 &&
      sameFile(opened, named)) {
    return opened.st_size;
  }
  if (runLog.fd != -1) close(runLog.fd);
  runLog.fd = openRunLog(runLog.path);
  runLog.lineCut = false;  // a part that could not be cut off stays in the file that was open
  if (runLog.fd == -1 || fstat(runLog.fd, &opened) != 0) return std::nullopt;
  return opened.st_size;
}

// Cuts off the part of a line that went out, when the file is as that write left it: exactly
// `length` and the part long. Another writer's bytes after it, or a truncation meanwhile, are
// left alone; the next line then starts on a line of its own.
bool cutPart(off_t length, ssize_t part) {
  struct stat status {};
  return fstat(runLog.fd, &status) == 0 && status.st_size == length + part &&
         ftruncate(runLog.fd, length) == 0;
}

double secondsOf(std::chrono::nanoseconds duration) {
  return static_cast<double>(duration.count()) / 1e9;
}

const char* reasonText(MissReason reason) {
  switch (reason) {
    case MissReason::jump: return "jump";
    case MissReason::stopped: return "stopped";
    case MissReason::dialog: return "dialog";
  }
  return "jump";
}

Record recordOf(const char* what) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Record{{"record", what}, {"time", recordTime(now)}};
}

void writeRecord(Record record) {
  std::optional<off_t> length = followPath();
  if (runLog.lost > 0) record["lost"] = runLog.lost;
  std::string line = runLog.lineCut ? "\n" : "";
  // Host paths need not be UTF-8: a byte that is not becomes U+FFFD rather than an exception.
  line += record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  ssize_t written = -1;
  while (length && (written = write(runLog.fd, line.data(), line.size())) < 0 && errno == EINTR) {}
  if (written == static_cast<ssize_t>(line.size())) {
    runLog.lost = 0;
    runLog.lineCut = false;
    return;
  }
  ++runLog.lost;
  if (written > 0 && !cutPart(*length, written)) runLog.lineCut = true;
}

}  // namespace

namespace {

// Why the last openRunLog refused a file by the rules (owner, mode, links), for the start-up
// failure; empty when it refused none.
std::string lastRefusal;

int refuse(int fd, int error, std::string why) {
  if (fd >= 0) close(fd);
  lastRefusal = std::move(why);
  errno = error;
  return -1;
}

// The file at a path whose links are followed already, opened for appending without waiting: an
// existing one as it is, a missing one made anew (mode 0600 less the umask). An existing file is
// never opened with O_CREAT, which a sticky folder refuses for another user's file before its
// owner can be told.
int openForAppending(const std::string& path) {
  constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  for (int tries = 0; tries < 8; ++tries) {
    int fd = open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;  // else made meanwhile: open it as it is
  }
  return -1;
}

}  // namespace

int openRunLog(const std::string& path) {
  lastRefusal.clear();
  // Every link on the way, folders included, must be the user's or root's.
  LinkWalk walk = walkOwnLinks(path);
  if (!walk.refusedLink.empty())
    return refuse(-1, ELOOP, walk.refusedLink + ": a link of another user (not followed)");
  int fd = openForAppending(walk.path);
  if (fd == -1) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // The record tells what the user's commands are: only the user may read and change it.
  if (status.st_uid != getuid())
    return refuse(fd, EACCES, "owned by another user (name a file of your own)");
  if (writableByOthers(status))
    return refuse(fd, EACCES, "writable by other users (chmod go-w " + walk.path + ")");
  return fd;
}

std::string runLogFailureCause(int error) {
  if (!lastRefusal.empty()) return lastRefusal;
  // EINVAL is what a file that is no regular file gives, ENXIO a FIFO that no one reads.
  if (error == EINVAL || error == ENXIO) return "not a regular file";
  return std::strerror(error);
}

void startRunLog() {
  if (runLog.fd != -1) close(runLog.fd);
  runLog = RunLog{};
  const char* path = std::getenv(logVariable);
  if (path == nullptr || *path == '\0') return;
  int fd = openRunLog(path);
  if (fd == -1) {
    startUpFailure(std::string(logVariable) + "=" + path + ": " + runLogFailureCause(errno));
  }
  runLog = RunLog{path, fd, 0, false};
}

std::string recordTime(timespec instant) {
  std::tm local{};
  localtime_r(&instant.tv_sec, &local);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  char sign = local.tm_gmtoff < 0 ? '-' : '+';
  long offset = std::labs(local.tm_gmtoff);
  std::snprintf(text + length, sizeof text - length, ".%03ld%c%02ld:%02ld",
                instant.tv_nsec / 1'000'000, sign, offset / 3600, offset / 60 % 60);
  return text;
}

void logLaunch(const Text& eventTime, const Text& command,
               std::optional<std::int64_t> lateSeconds) {
  if (!recording()) return;
  Record record = recordOf("launch");
  record["event_time"] = hostTextOf(eventTime);
  record["directory"] = hostTextOf(dosCurrentDirectory(drives().currentDrive));
  record["host_directory"] = existingHostDirectory();
  record["command"] = hostTextOf(command);
  if (lateSeconds) record["late_seconds"] = *lateSeconds;
  writeRecord(record);
}

void logCommandEnd(const CommandEnd& end) {
  if (!recording()) return;
  Record record = recordOf("command_end");
  if (WIFSIGNALED(end.waitStatus)) {
    record["signal"] = WTERMSIG(end.waitStatus);
  } else {
    record["exit_status"] = WEXITSTATUS(end.waitStatus);
  }
  record["duration_seconds"] = secondsOf(end.duration);
  writeRecord(record);
}

void logMissedOccurrence(const Text& eventTime, const PassedOccurrence& passed) {
  if (!recording()) return;
  Record record = recordOf("missed");
  record["event_time"] = hostTextOf(eventTime);
  record["reason"] = reasonText(passed.reason);
  record["jump_seconds"] = secondsOf(std::chrono::nanoseconds(passed.jumpNanoseconds));
  record["late_seconds"] = passed.lateSeconds;
  writeRecord(record);
}

void logWithheldLaunch(const Text& eventTime, std::chrono::nanoseconds bootTimeSinceLaunch,
                       std::int64_t wallSecondsSinceLaunch) {
  if (!recording()) return;
  Record record = recordOf("withheld");
  record["event_time"] = hostTextOf(eventTime);
  record["boot_seconds_since_launch"] = secondsOf(bootTimeSinceLaunch);
  record["wall_seconds_since_launch"] = wallSecondsSinceLaunch;
  writeRecord(record);
}

void logProgramEnd(const ProgramEnd& end) {
  if (!recording()) return;
  Record record = recordOf("end");
  record["exit_status"] = end.exitCode;
  if (end.signal != 0) record["signal"] = signalName(end.signal);
  std::string message = end.failure.empty() ? hostTextOf(endReportText(end)) : end.failure;
  std::size_t first = message.find_first_not_of("\r\n");  // the report's own line ends
  if (first != std::string::npos) {
    record["message"] = message.substr(first, message.find_last_not_of("\r\n") + 1 - first);
  }
  writeRecord(record);
}

unsigned lostRecords() { return runLog.lost; }
