// The hand-over of the drive table between the timer and its command interpreter: the table
// written as text for an environment variable and read back strictly, and the pipe on which the
// interpreter returns its table at its end, with a token per run so that the timer takes back only
// the table of the run it started.

#include "system/driveHandOver.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/text.hpp"

namespace {

// The drive table as text: "TDRV1 <token> <current drive letter> " and then each drive's root and
// current directory as
// "<length>:<bytes>,", from A: to Z:.
constexpr std::string_view magic = "TDRV1 ";
constexpr std::size_t maxFieldLength = 1 << 16;

void appendField(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += ',';
}

bool takeField(std::string_view& text, std::string& field) {
  std::size_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc{} || end == text.data() || length > maxFieldLength) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  if (text.size() < length + 2 || text[0] != ':' || text[length + 1] != ',') return false;
  field.assign(text.substr(1, length));
  text.remove_prefix(length + 2);
  return field.find('\0') == std::string::npos;
}

bool isTokenCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// "" or names joined by "/", none empty, "." or "..": a directory below its drive's root.
bool staysBelowRoot(const std::string& directory) {
  if (directory.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = directory.find('/', start);
    std::string_view name = std::string_view(directory).substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// The interpreter's channel, once received.
std::string receivedToken;
int returnDescriptor = -1;

std::string freshToken() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // No random source: the process and the time still tell runs apart.
    unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761UL;
    mix ^= static_cast<unsigned long>(time(nullptr));
    std::memcpy(bytes, &mix, sizeof mix);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

bool isChannelVariable(std::string_view entry) {
  for (std::string_view name : {driveStateVariable, driveReturnVariable}) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return true;
  }
  return false;
}

// The descriptor named by the variable, when it is an open pipe.
int returnPipeOf(const char* value) {
  if (value == nullptr) return -1;
  int fd = -1;
  std::string_view text(value);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc{} || end != text.data() + text.size() || fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
  return fd;
}

}  // namespace

std::string encodeDriveState(const DriveState& state) {
  std::string out(magic);
  out += state.token;
  out += ' ';
  out += static_cast<char>('A' + state.table.currentDrive);
  out += ' ';
  for (std::size_t drive = 0; drive < 26; ++drive) {
    appendField(out, state.table.hostRoot[drive]);
    appendField(out, state.table.currentDirectory[drive]);
  }
  return out;
}

std::optional<DriveState> decodeDriveState(std::string_view text) {
  if (!text.starts_with(magic)) return std::nullopt;
  text.remove_prefix(magic.size());
  DriveState state;
  std::size_t tokenEnd = text.find(' ');
  if (tokenEnd == std::string_view::npos || tokenEnd == 0) return std::nullopt;
  for (char c : text.substr(0, tokenEnd)) {
    if (!isTokenCharacter(c)) return std::nullopt;
  }
  state.token.assign(text.substr(0, tokenEnd));
  text.remove_prefix(tokenEnd + 1);
  if (text.size() < 2 || text[0] < 'A' || text[0] > 'Z' || text[1] != ' ') return std::nullopt;
  state.table.currentDrive = text[0] - 'A';
  text.remove_prefix(2);
  for (std::size_t drive = 0; drive < 26; ++drive) {
    if (!takeField(text, state.table.hostRoot[drive])) return std::nullopt;
    if (!takeField(text, state.table.currentDirectory[drive])) return std::nullopt;
    if (!staysBelowRoot(state.table.currentDirectory[drive])) return std::nullopt;
  }
  if (!text.empty() || state.table.hostRoot[state.table.currentDrive].empty()) return std::nullopt;
  return state;
}

bool takeOverDriveState(DriveTable& table, std::string_view handedBack, const std::string& token) {
  std::optional<DriveState> state = decodeDriveState(handedBack);
  if (!state || state->token != token || state->table.hostRoot != table.hostRoot) return false;
  table.currentDirectory = state->table.currentDirectory;
  table.currentDrive = state->table.currentDrive;
  return true;
}

int openDriveChannel(DriveChannel& channel) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  channel.readEnd = ends[0];
  channel.writeEnd = ends[1];
  channel.token = freshToken();
  return 0;
}

void closeDriveChannel(DriveChannel& channel) {
  for (int* fd : {&channel.readEnd, &channel.writeEnd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::vector<std::string> commandEnvironment(char** environment) {
  std::vector<std::string> result;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (!isChannelVariable(*entry)) result.emplace_back(*entry);
  }
  return result;
}

std::vector<std::string> interpreterEnvironment(char** environment, const DriveChannel& channel,
                                                const DriveTable& table) {
  std::vector<std::string> result = commandEnvironment(environment);
  std::string state = encodeDriveState(DriveState{table, channel.token});
  result.push_back(std::string(driveStateVariable) + "=" + state);
  result.push_back(std::string(driveReturnVariable) + "=" + std::to_string(channel.writeEnd));
  return result;
}

bool receiveDriveState() {
  const char* encoded = getenv(driveStateVariable);
  std::optional<DriveState> state;
  if (encoded != nullptr) state = decodeDriveState(encoded);
  int fd = returnPipeOf(getenv(driveReturnVariable));
  unsetenv(driveStateVariable);
  unsetenv(driveReturnVariable);
  // A descriptor that does not come with a valid table may be anyone's: it is left alone.
  if (!state || fd < 0) return false;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  setDrives(state->table);
  receivedToken = state->token;
  returnDescriptor = fd;
  return true;
}

void handBackDriveState() {
  if (returnDescriptor < 0) return;
  writeAll(returnDescriptor, encodeDriveState(DriveState{drives(), receivedToken}));
  close(returnDescriptor);
  returnDescriptor = -1;
}
