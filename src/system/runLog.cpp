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
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/cp437.hpp"
#include "base/signals.hpp"
#include "system/dosNames.hpp"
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

std::string linkRefusal(const std::string& link) {
  return link + ": a link of another user (not followed)";
}

// Why the rules refuse an existing record file, empty when they take it. The record tells what
// the user's commands are: only the user may read and change it.
std::string refusalByRules(const struct stat& status, const std::string& path) {
  if (status.st_uid != getuid()) return "owned by another user (name a file of your own)";
  if (writableByOthers(status)) return "writable by other users (chmod go-w " + path + ")";
  return {};
}

}  // namespace

int openRunLog(const std::string& path) {
  lastRefusal.clear();
  // Every link on the way, folders included, must be the user's or root's.
  LinkWalk walk = walkOwnLinks(path);
  if (!walk.refusedLink.empty()) return refuse(-1, ELOOP, linkRefusal(walk.refusedLink));
  int fd = openForAppending(walk.path);
  if (fd == -1) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (std::string why = refusalByRules(status, walk.path); !why.empty())
    return refuse(fd, EACCES, why);
  return fd;
}

int lookAtRunLog(const std::string& path) {
  lastRefusal.clear();
  LinkWalk walk = walkOwnLinks(path);
  if (!walk.refusedLink.empty()) return refuse(-1, ELOOP, linkRefusal(walk.refusedLink));
  struct stat status {};
  if (stat(walk.path.c_str(), &status) != 0) {
    if (errno != ENOENT) return -1;
    // Missing: the start makes it, if its folder is there and takes a new file.
    std::string folder = hostFolderOf(walk.path);
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : -1;
  }
  // In the order in which the start's open and its look at the file would refuse it.
  if (S_ISDIR(status.st_mode)) return refuse(-1, EISDIR, {});
  if (faccessat(AT_FDCWD, walk.path.c_str(), W_OK, AT_EACCESS) != 0) return -1;
  if (!S_ISREG(status.st_mode)) return refuse(-1, EINVAL, {});
  if (std::string why = refusalByRules(status, walk.path); !why.empty())
    return refuse(-1, EACCES, why);
  return 0;
}

std::string runLogFailureCause(int error) {
  if (!lastRefusal.empty()) return lastRefusal;
  // EINVAL is what a file that is no regular file gives, ENXIO a FIFO that no one reads.
  if (error == EINVAL || error == ENXIO) return "not a regular file";
  return std::strerror(error);
}

namespace {

// The value of TARNWICK_LOG; null when it is unset or empty, and nothing is recorded.
const char* runLogSetting() {
  const char* path = std::getenv(logVariable);
  return path != nullptr && *path != '\0' ? path : nullptr;
}

[[noreturn]] void refuseRunLog(const char* path) {
  startUpFailure(std::string(logVariable) + "=" + path + ": " + runLogFailureCause(errno));
}

}  // namespace

void startRunLog() {
  if (runLog.fd != -1) close(runLog.fd);
  runLog = RunLog{};
  const char* path = runLogSetting();
  if (path == nullptr) return;
  int fd = openRunLog(path);
  if (fd == -1) refuseRunLog(path);
  runLog = RunLog{path, fd, 0, false};
}

void checkRunLogSetting() {
  const char* path = runLogSetting();
  if (path != nullptr && lookAtRunLog(path) == -1) refuseRunLog(path);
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

namespace {

// The whole file at a path whose links are followed already, as a plain file, without a wait.
// Its errno when it cannot be read.
int readWholeFile(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno == ENXIO ? EINVAL : errno;
  struct stat status {};
  int failure = fstat(fd, &status) != 0   ? errno
                : S_ISDIR(status.st_mode) ? EISDIR
                : S_ISREG(status.st_mode) ? 0
                                          : EINVAL;
  char buffer[65536];
  while (failure == 0) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return failure;
}

// A field of a record read back, or the value it has when it is missing or of another type.
template <class Value>
Value fieldOf(const Record& record, const char* name, Value missing) {
  auto found = record.find(name);
  if (found == record.end()) return missing;
  if constexpr (std::is_same_v<Value, std::string>) {
    return found->is_string() ? found->get<std::string>() : missing;
  } else {
    return found->is_number_integer() ? found->get<Value>() : missing;
  }
}

// Takes one line into the last run: a launch begins a new one, the first command_end after it
// (with its exit status or signal) ends it. Anything that is not a record of the two is passed
// over.
void takeRecordLine(std::string_view line, std::optional<RecordedRun>& lastRun) {
  Record record = Record::parse(line, nullptr, false);
  if (!record.is_object()) return;
  std::string what = fieldOf(record, "record", std::string());
  if (what == "launch") {
    lastRun = RecordedRun{fieldOf(record, "time", std::string()), false, 0, 0};
    return;
  }
  if (what != "command_end" || !lastRun || lastRun->ended) return;
  int exitStatus = fieldOf(record, "exit_status", -1);
  int signal = fieldOf(record, "signal", 0);
  if (exitStatus < 0 && signal <= 0) return;
  *lastRun = RecordedRun{lastRun->launchTime, true, exitStatus < 0 ? 0 : exitStatus, signal};
}

}  // namespace

RecordedRuns recordedRuns() {
  RecordedRuns runs;
  const char* path = runLogSetting();
  if (path == nullptr) return runs;
  runs.named = true;
  LinkWalk walk = walkOwnLinks(path);
  std::string bytes;
  runs.failure = !walk.refusedLink.empty() ? ELOOP : readWholeFile(walk.path, bytes);
  std::optional<RecordedRun> lastRun;
  std::size_t start = 0;
  while (runs.failure == 0 && start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    takeRecordLine(std::string_view(bytes).substr(start, end - start), lastRun);
    start = end + 1;
  }
  runs.lastRun = lastRun;
  return runs;
}
