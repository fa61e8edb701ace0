/*
 * Carries the drive table to the command interpreter in an environment variable and back over a
 * pipe. On the timer's side a channel is opened, turned into the child's environment and closed;
 * on the interpreter's side the table is received, and the token and pipe descriptor are kept in
 * two file-level variables until the table is handed back. openDriveChannel has to come before
 * interpreterEnvironment, which needs its token and write end, and handBackDriveState does nothing
 * unless receiveDriveState has succeeded.
 */
#include "system/driveChannel.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The interpreter's channel, once received.
std::string receivedToken;
// -1 while no channel has been received, and again once the table has been handed back.
int returnDescriptor = -1;

std::string freshToken() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // continues behind the bytes it already has.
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
  // Two digits per byte, high half first: 0xA7 gives "a7". The 32 characters are all ones that
  // decodeDriveState accepts in a token.
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

bool isChannelVariable(std::string_view entry) {
  for (std::string_view name : {driveStateVariable, driveReturnVariable}) {
    // The "=" must follow the name directly, so a longer name such as TARNWICK_DRIVE_STATEX stays
    // in the environment.
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') return true;
  }
  return false;
}

// The descriptor named by the variable, when it is an open pipe.
int returnPipeOf(const char* value) {
  if (value == nullptr) return -1;
  int fd = -1;
  std::string_view text(value);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // The whole value must be a number that is not negative: "", "7x" and "-1" are all refused.
  if (error != std::errc{} || end != text.data() + text.size() || fd < 0) return -1;
  struct stat status{};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
  return fd;
}

}  // namespace

int openDriveChannel(DriveChannel& channel) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  channel.readEnd = ends[0];
  channel.writeEnd = ends[1];
  channel.token = freshToken();
  return 0;
}

void closeDriveChannel(DriveChannel& channel) {
  // The -1 left behind makes a second call close nothing, even if the system has reused the
  // numbers since.
  for (int* fd : {&channel.readEnd, &channel.writeEnd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::vector<std::string> interpreterEnvironment(char** environment, const DriveChannel& channel,
                                                const DriveTable& table) {
  std::vector<std::string> result;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    if (!isChannelVariable(*entry)) result.emplace_back(*entry);
  }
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
  // Only after both values have been read and decoded, since getenv points into the environment.
  // The variables go even when the channel is then refused.
  unsetenv(driveStateVariable);
  unsetenv(driveReturnVariable);
  // A descriptor that does not come with a valid table may be anyone's: it is left alone.
  if (!state || fd < 0) return false;
  // A command that inherited this write end would keep the pipe from reaching its end for the
  // reader.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  driveTable() = state->table;
  receivedToken = state->token;
  returnDescriptor = fd;
  return true;
}

void handBackDriveState() {
  if (returnDescriptor < 0) return;
  std::string bytes = encodeDriveState(DriveState{driveTable(), receivedToken});
  std::string_view rest(bytes);
  // A pipe may take only part of the text at once. After an error the rest is dropped, and
  // decodeDriveState refuses such a cut-off text.
  while (!rest.empty()) {
    ssize_t written = write(returnDescriptor, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  close(returnDescriptor);
  returnDescriptor = -1;
}
