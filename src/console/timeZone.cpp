// The time zone of the clock. At start, a TZ that names no zone is refused, as the C library
// would take it as UTC without a word. While the timer runs, the file that the zone comes from is
// looked at about once a second: the C library reads it once and never again by itself, so a zone
// file replaced (a change of the system's zone) would otherwise never reach the clock.

#include "console/timeZone.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/programEnd.hpp"

namespace {

constexpr const char* zoneVariable = "TZ";
constexpr const char* systemZoneFile = "/etc/localtime";
constexpr const char* defaultZoneFolder = "/usr/share/zoneinfo";

// The POSIX form: std offset [dst [offset] [,start[/time],end[/time]]], read from `at` on. Each
// reader moves `at` past what it took and tells whether it found its part.

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A name: three or more letters, or "<...>" around three or more letters, digits, '+' or '-'.
bool readZoneName(const char*& at) {
  const char* start = at;
  if (*at == '<') {
    ++at;
    const char* inside = at;
    while (isLetter(*at) || isDigit(*at) || *at == '+' || *at == '-') ++at;
    if (*at != '>' || at - inside < 3) return false;
    ++at;
    return true;
  }
  while (isLetter(*at)) ++at;
  return at - start >= 3;
}

// A number of one or two digits (up to three when `wide`) no greater than `largest`.
bool readNumber(const char*& at, int largest, bool wide = false) {
  if (!isDigit(*at)) return false;
  int value = 0;
  int digits = 0;
  while (isDigit(*at) && digits < (wide ? 3 : 2)) {
    value = value * 10 + (*at++ - '0');
    ++digits;
  }
  return !isDigit(*at) && value <= largest;
}

// [+-]hh[:mm[:ss]]; the hours of a rule's time may go to 167.
bool readClockTime(const char*& at, int largestHour, bool wide) {
  if (*at == '+' || *at == '-') ++at;
  if (!readNumber(at, largestHour, wide)) return false;
  for (int part = 0; part < 2 && *at == ':'; ++part) {
    ++at;
    if (!readNumber(at, 59)) return false;
  }
  return true;
}

bool readOffset(const char*& at) { return readClockTime(at, 24, false); }

// Jn (1 to 365), n (0 to 365) or Mm.w.d, then an optional /time.
bool readRuleDate(const char*& at) {
  if (*at == 'J') {
    ++at;
    const char* start = at;
    if (!readNumber(at, 365, true) || (at - start == 1 && *start == '0')) return false;
  } else if (*at == 'M') {
    ++at;
    if (!readNumber(at, 12) || *at++ != '.' || !readNumber(at, 5) || *at++ != '.' ||
        !readNumber(at, 6))
      return false;
  } else if (!readNumber(at, 365, true)) {
    return false;
  }
  if (*at != '/') return true;
  ++at;
  return readClockTime(at, 167, true);
}

bool isPosixRule(const std::string& value) {
  const char* at = value.c_str();
  if (!readZoneName(at) || !readOffset(at)) return false;
  if (*at == '\0') return true;
  if (!readZoneName(at)) return false;
  if (*at != ',' && *at != '\0' && !readOffset(at)) return false;
  if (*at == '\0') return true;
  if (*at++ != ',' || !readRuleDate(at) || *at++ != ',' || !readRuleDate(at)) return false;
  return *at == '\0';
}

// A regular file that begins as every compiled zone file does.
bool isZoneFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  char magic[4] = {};
  bool zone = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
              read(fd, magic, sizeof magic) == sizeof magic &&
              std::memcmp(magic, "TZif", sizeof magic) == 0;
  close(fd);
  return zone;
}

// The file that a zone comes from, as the C library finds it: the path itself, or the name in
// the zone folder; none for a rule or a name that is no file.
std::optional<std::string> zoneFileOf(std::string value, const std::string& folder) {
  if (!value.empty() && value[0] == ':') value.erase(0, 1);
  if (value.empty()) return std::nullopt;
  std::string path = value[0] == '/' ? value : folder + "/" + value;
  if (!isZoneFile(path)) return std::nullopt;
  return path;
}

// What tells a file from the one that replaced it or changed it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  off_t size = -1;  // a file that cannot be found
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           size == other.size;
  }
};

FileIdentity identityOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino, status.st_mtim, status.st_size};
}

// The zone's source and TZ as the program found it, which every reread puts back.
struct ZoneWatch {
  bool started = false;
  std::string file;  // empty: the zone comes from no file
  std::optional<std::string> variable;
  FileIdentity identity;
  std::chrono::steady_clock::time_point lastLook;
};

ZoneWatch watch;

constexpr std::chrono::seconds lookInterval{1};

// The C library reads the zone again only when TZ has changed since its last tzset: TZ is set to a
// rule that is no file for one tzset and then put back as it was, so nothing else sees it.
void rereadZone() {
  setenv(zoneVariable, "<+00>0", 1);
  tzset();
  if (watch.variable) {
    setenv(zoneVariable, watch.variable->c_str(), 1);
  } else {
    unsetenv(zoneVariable);
  }
  tzset();
}

}  // namespace

bool isTimeZone(const std::string& value, const std::string& folder) {
  if (value.empty()) return true;
  std::string name = value[0] == ':' ? value.substr(1) : value;
  if (name == "UTC" || name == "GMT") return true;  // the C library knows them without a file
  return isPosixRule(name) || zoneFileOf(value, folder).has_value();
}

std::string zoneFolder() {
  const char* folder = std::getenv("TZDIR");
  return folder != nullptr && *folder != '\0' ? folder : defaultZoneFolder;
}

void startTimeZone() {
  const char* value = std::getenv(zoneVariable);
  watch.variable = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  if (value != nullptr && !isTimeZone(value, zoneFolder()))
    startUpFailure(std::string(zoneVariable) + "=" + value + ": no such time zone");
  std::optional<std::string> file =
      value != nullptr ? zoneFileOf(value, zoneFolder()) : systemZoneFile;
  watch.file = file.value_or("");
  watch.identity = identityOf(watch.file);
  watch.lastLook = std::chrono::steady_clock::now();
  tzset();
  watch.started = true;
}

void followTimeZone(std::chrono::steady_clock::time_point now) {
  if (!watch.started || watch.file.empty() || now - watch.lastLook < lookInterval) return;
  watch.lastLook = now;
  FileIdentity identity = identityOf(watch.file);
  if (identity == watch.identity) return;
  watch.identity = identity;
  rereadZone();
}

void followTimeZone() { followTimeZone(std::chrono::steady_clock::now()); }
